#include "sdk_wrapper/api/logging.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "common/log.h"

namespace sdk_wrapper::api {

Q_LOGGING_CATEGORY(lcTransport, "corvane.sdk.transport", QtInfoMsg)
Q_LOGGING_CATEGORY(lcLoader, "corvane.sdk.loader", QtInfoMsg)

namespace {

// One Qt category per name, made on first use and kept, as Qt expects of categories.
const QLoggingCategory& qtCategory(const char* name)
{
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<QLoggingCategory>> categories;
    const std::lock_guard lock(mutex);
    auto& category = categories[name];
    if (!category) {
        // QLoggingCategory keeps the pointer to its name: the map's key lives as long.
        const auto it = categories.find(name);
        // debug lines stay off unless a rule switches them on, as for the categories of Qt code
        category = std::make_unique<QLoggingCategory>(it->first.c_str(), QtInfoMsg);
    }
    return *category;
}

void qtSink(const common::LogCategory& category, common::LogLevel level, std::string_view message)
{
    const QLoggingCategory& target = qtCategory(category.name());
    const QString text = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
    switch (level) {
    case common::LogLevel::debug:
        qCDebug(target).noquote() << text;
        break;
    case common::LogLevel::info:
        qCInfo(target).noquote() << text;
        break;
    case common::LogLevel::warning:
        qCWarning(target).noquote() << text;
        break;
    }
}

} // namespace

void installQtLogSink() noexcept
{
    common::setLogSink(&qtSink);
}

} // namespace sdk_wrapper::api
