#pragma once

#include <QByteArray>
#include <QTemporaryDir>

namespace test_support {

// A fresh device for one run on the stand-in SDK: a scratch folder that holds the stand-in's
// state (XDG_DATA_HOME, below "data") and the run's temporary files (TMPDIR, below "tmp").
// Make it after the application object, which reads neither.
class StandInScratch
{
public:
    StandInScratch()
    {
        if (!m_dir.isValid())
            return;
        qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toUtf8());
        qputenv("TMPDIR", m_dir.filePath(QStringLiteral("tmp")).toUtf8());
    }

    [[nodiscard]] bool isValid() const { return m_dir.isValid(); }
    [[nodiscard]] QString path() const { return m_dir.path(); }
    [[nodiscard]] QString filePath(const QString& name) const { return m_dir.filePath(name); }
    [[nodiscard]] const QTemporaryDir& dir() const { return m_dir; }

private:
    QTemporaryDir m_dir;
};

} // namespace test_support
