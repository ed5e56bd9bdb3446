#pragma once
// A whole visit list held compactly for a window to show, sort and save: per line the
// provider's index, what it counts for, and the offsets of its column texts in one shared text
// buffer. A hundred thousand lines of a dozen columns take a few megabytes, not an object per cell.
//
// Filled on the thread that reads the list (append), then handed whole to the window's thread.

#include "audit/VisitLine.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace bresolan {

class VisitLineStore
{
public:
    explicit VisitLineStore(QStringList columnNames = {});

    void append(const VisitLine &line);

    const QStringList &columnNames() const { return m_columnNames; }
    int lineCount() const { return static_cast<int>(m_lines.size()); }

    qint32 addrId(int line) const;
    const QString &sigName(int line) const;
    bool billed(int line) const { return m_lines[std::size_t(line)].flags & kBilled; }
    bool rendered(int line) const { return m_lines[std::size_t(line)].flags & kRendered; }
    MedicaidCarrier medicaid(int line) const { return MedicaidCarrier(m_lines[std::size_t(line)].medicaid); }
    // The archive's column `column` (0 = the first of columnNames()).
    QString value(int line, int column) const;

    // The line as the reader gave it, e.g. for writing it out.
    VisitLine line(int line) const;

    // How many lines count in each figure of one provider (or of all, addrId none).
    struct Counts
    {
        qint64 totalBilled = 0, mcBilled = 0, totalRender = 0, mcRender = 0;
    };
    Counts counts() const { return m_counts; }

private:
    static constexpr std::uint8_t kBilled = 1, kRendered = 2;
    struct Line
    {
        std::uint32_t provider; // index into m_providers
        std::uint8_t flags;
        std::uint8_t medicaid;
        std::uint32_t firstValue; // index into m_valueStart
    };
    struct Provider
    {
        qint32 addrId;
        QString sigName;
    };

    QStringList m_columnNames;
    std::vector<Provider> m_providers;
    std::vector<Line> m_lines;
    std::vector<std::uint32_t> m_valueStart; // per line, one start per column, plus the end
    QString m_text;                          // every column text, one after another
    Counts m_counts;
};

} // namespace bresolan
