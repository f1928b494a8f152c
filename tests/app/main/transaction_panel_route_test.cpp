#include "app/main/app_shell.h"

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
    const Case cases[] = {
        {"bottomsheet", EntryKind::bottomSheet, 0.6},
        {"BottomSheet", EntryKind::dialog, 0.54}, // the listener still picks the sheet's panel
        {"token", EntryKind::dialog, 0.54},
        {"", EntryKind::dialog, 0.54},
    };
    for (const Case& c : cases) {
        const Route route = AppShell::transactionPanelRoute(QString::fromLatin1(c.jovType));
        EXPECT_EQ(route.kind, c.kind) << c.jovType;
        EXPECT_DOUBLE_EQ(route.barrierOpacity, c.barrier) << c.jovType;
    }
}
