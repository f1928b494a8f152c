/*
 * Feeds a table of jovType strings to the shell's route builder and to the listener's mode check,
 * and expects both to make the same choice between sheet and dialog.
 */
#include "app/main/app_shell.h"
#include "jov/ui/transaction_listener.h"

#include <gtest/gtest.h>

using namespace app;

TEST(TransactionPanelRouteTest, OnlyExactlyBottomsheetShowsASheetAnyOtherValueADialog)
{
    struct Case
    {
        const char* jovType;
        EntryKind kind;
        double barrier;
    };
    // "BottomSheet" differs from the first row only in case, yet expects a dialog at 0.54: the
    // match is case-sensitive.
    const Case cases[] = {
        {"bottomsheet", EntryKind::bottomSheet, 0.6},
        {"BottomSheet", EntryKind::dialog, 0.54},
        {"token", EntryKind::dialog, 0.54},
        {"", EntryKind::dialog, 0.54},
    };
    for (const Case& c : cases) {
        const Route route = AppShell::transactionPanelRoute(QString::fromLatin1(c.jovType));
        // A failed expectation doesn't end the loop, so the streamed jovType tells which row
        // failed.
        EXPECT_EQ(route.kind, c.kind) << c.jovType;
        EXPECT_DOUBLE_EQ(route.barrierOpacity, c.barrier) << c.jovType;
        // the listener picks its panel by the same rule: a sheet's panel never lands in a dialog
        EXPECT_EQ(jov::isBottomSheetMode(QString::fromLatin1(c.jovType)), c.kind == EntryKind::bottomSheet)
            << c.jovType;
    }
}
