// The text window of "Show table" as a person reads it: which heading stands above each number of a row.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <string>
#include <vector>

// The text window on the screen (null when it is not shown).
inline QTextEdit* TextWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<QTextEdit*>(w); t && t->isVisible()) return t;
    return nullptr;
}

// Where the ink of each tab-parted field of a shown line lies, in pixels from the line's left; a field of
// blanks has none (start > end).
struct Ink {
    qreal start = 1;
    qreal end = 0;
};

inline std::vector<Ink> FieldInk(const QTextBlock& block)
{
    block.document()->documentLayout()->blockBoundingRect(block);   // laid out as shown
    const QTextLine line = block.layout()->lineAt(0);
    const QString text = block.text();
    std::vector<Ink> ink;
    for (int from = 0;;) {
        const int tab = static_cast<int>(text.indexOf(QLatin1Char('\t'), from));
        const int to = tab < 0 ? static_cast<int>(text.size()) : tab;
        int a = from, b = to;
        while (a < b && text[a].isSpace()) ++a;
        while (b > a && text[b - 1].isSpace()) --b;
        ink.push_back(a < b ? Ink{line.cursorToX(a), line.cursorToX(b)} : Ink{});
        if (tab < 0) break;
        from = tab + 1;
    }
    return ink;
}

inline bool Overlap(const Ink& p, const Ink& q) { return p.start < p.end && q.start < q.end && p.start < q.end && q.start < p.end; }

// The table whose heading line holds `heading`, as shown in the text window: every number of every row (the
// lines of as many fields that follow it) stands under its own heading, and under no other. Returns the rows
// checked.
inline int ExpectNumbersUnderTheirHeadings(const QString& heading)
{
    QTextEdit* window = TextWindow();
    if (!window) {
        ADD_FAILURE() << "no text window";
        return 0;
    }
    QTextBlock head = window->document()->begin();
    while (head.isValid() && !head.text().contains(heading)) head = head.next();
    if (!head.isValid()) {
        ADD_FAILURE() << "no heading " << heading.toStdString();
        return 0;
    }
    const std::vector<Ink> titles = FieldInk(head);
    int rows = 0, faults = 0;
    for (QTextBlock row = head.next(); row.isValid(); row = row.next()) {
        if (row.text().isEmpty()) continue;
        const std::vector<Ink> numbers = FieldInk(row);
        if (numbers.size() != titles.size()) break;
        ++rows;
        for (std::size_t k = 0; k < numbers.size(); ++k)
            for (std::size_t j = 0; j < titles.size(); ++j)
                if (Overlap(numbers[k], titles[j]) != (j == k) && numbers[k].start < numbers[k].end && ++faults <= 5)
                    ADD_FAILURE() << "column " << k + 1 << " of \"" << row.text().toStdString() << "\" "
                                  << (j == k ? "is not under" : "stands under") << " heading " << j + 1 << " of \""
                                  << head.text().toStdString() << "\"";
    }
    EXPECT_GT(rows, 0) << "no rows under " << heading.toStdString();
    return rows;
}
