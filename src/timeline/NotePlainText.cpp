#include "timeline/NotePlainText.h"

#include <QHash>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <md4c.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

// Qt's GitHub dialect, as QTextDocument::setMarkdown passes it to md4c.
constexpr unsigned kGitHubDialect = MD_FLAG_PERMISSIVEAUTOLINKS | MD_FLAG_TABLES
                                    | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS
                                    | MD_FLAG_UNDERLINE;

// Follows md4c's callbacks the way Qt's Markdown import builds a document,
// but keeps only the document's text: a block boundary is written as "\n"
// where the import would start a new block, and a table is kept as its
// cells (each opens with a boundary, the table closes with one) until it
// ends. Every callback appends to the end, so the whole run is linear in
// the note's size.
class PlainTextWriter
{
public:
    QString Convert(const QString& markdown)
    {
        const QByteArray utf8 = markdown.toUtf8();
        text.reserve(markdown.size());
        MD_PARSER parser{};
        parser.flags = kGitHubDialect;
        parser.enter_block = [](MD_BLOCKTYPE type, void*, void* self) {
            return static_cast<PlainTextWriter*>(self)->EnterBlock(type);
        };
        parser.leave_block = [](MD_BLOCKTYPE type, void*, void* self) {
            return static_cast<PlainTextWriter*>(self)->LeaveBlock(type);
        };
        parser.enter_span = [](MD_SPANTYPE type, void*, void* self) {
            static_cast<PlainTextWriter*>(self)->EnterSpan(type);
            return 0;
        };
        parser.leave_span = [](MD_SPANTYPE type, void*, void* self) {
            static_cast<PlainTextWriter*>(self)->LeaveSpan(type);
            return 0;
        };
        parser.text = [](MD_TEXTTYPE type, const MD_CHAR* chars, MD_SIZE size, void* self) {
            static_cast<PlainTextWriter*>(self)->Text(type, std::string_view(chars, size));
            return 0;
        };
        md_parse(utf8.constData(), MD_SIZE(utf8.size()), &parser, this);
        if (table.active) // an aborted parse: what was read so far
            CloseTable();
        return AsDocumentText(std::move(text));
    }

private:
    struct Table
    {
        bool active = false;
        int columns = 1;
        int rows = 1;
        int rowCount = 0;    // rows the parser opened
        int columnCount = 0; // header cells the parser opened
        int column = -1;     // the cell of the row being written
        size_t cursor = 0;   // the cell text goes to, row after row
        std::vector<QString> cells;
        std::vector<bool> covered; // merged into the cell before it
        std::vector<bool> filled;  // the columns of this row that got text
    };

    int EnterBlock(MD_BLOCKTYPE type)
    {
        blockType = type;
        switch (type) {
        case MD_BLOCK_P:
        case MD_BLOCK_CODE:
            needsBlock = true;
            break;
        case MD_BLOCK_H:
            needsBlock = false;
            if (!DocumentEmpty())
                Target() += u'\n';
            break;
        case MD_BLOCK_LI:
            needsBlock = true;
            listItem = true;
            break;
        case MD_BLOCK_UL:
        case MD_BLOCK_OL:
            // A list nested in a list that has no block yet gets one.
            if (needsList)
                Target() += u'\n';
            else
                needsList = true;
            break;
        case MD_BLOCK_TABLE:
            table = Table();
            table.active = true;
            table.cells.assign(1, QString());
            table.covered.assign(1, false);
            break;
        case MD_BLOCK_TR:
            ++table.rowCount;
            table.filled.assign(size_t(table.columns), false);
            if (table.rows < table.rowCount) {
                ++table.rows;
                table.cells.resize(table.cells.size() + size_t(table.columns));
                table.covered.resize(table.cells.size(), false);
            }
            table.column = -1;
            break;
        case MD_BLOCK_TH:
            ++table.columnCount;
            ++table.column;
            if (table.columns < table.columnCount) {
                // The new cells go in where the cursor stands, at the end of
                // the header row, and the cursor moves on into the new one.
                AppendColumn();
                table.cursor = size_t(table.columns - 1);
            }
            if (table.column >= table.columns)
                return 1; // a malformed table ends the import
            break;
        case MD_BLOCK_TD: {
            ++table.column;
            if (table.column >= table.columns)
                return 1;
            table.cursor =
                size_t(table.rowCount - 1) * size_t(table.columns) + size_t(table.column);
            break;
        }
        case MD_BLOCK_HR:
            Target() += u'\n';
            break;
        default:
            break;
        }
        return 0;
    }

    int LeaveBlock(MD_BLOCKTYPE type)
    {
        switch (type) {
        case MD_BLOCK_P:
        case MD_BLOCK_LI:
            listItem = false;
            break;
        case MD_BLOCK_TR:
            MergeEmptyCells();
            break;
        case MD_BLOCK_QUOTE:
        case MD_BLOCK_CODE:
            needsBlock = true;
            break;
        case MD_BLOCK_TABLE:
            CloseTable();
            break;
        default:
            break;
        }
        return 0;
    }

    void EnterSpan(MD_SPANTYPE type)
    {
        if (type == MD_SPAN_IMG)
            inImage = true;
    }

    void LeaveSpan(MD_SPANTYPE type)
    {
        if (type == MD_SPAN_IMG)
            inImage = false;
    }

    void Text(MD_TEXTTYPE type, std::string_view chars)
    {
        if (needsBlock)
            InsertBlock();
        std::string_view insert = chars;
        switch (type) {
        case MD_TEXT_NORMAL:
            if (htmlDepth != 0) {
                html.append(chars);
                insert = {};
            }
            break;
        case MD_TEXT_NULLCHAR:
            insert = "\xEF\xBF\xBD"; // U+FFFD, for a NUL
            break;
        case MD_TEXT_BR:
            insert = "\n";
            break;
        case MD_TEXT_SOFTBR:
            insert = " ";
            break;
        case MD_TEXT_ENTITY:
            if (htmlDepth != 0)
                html.append(chars);
            else
                InsertHtml(chars);
            insert = {};
            break;
        case MD_TEXT_HTML:
            htmlDepth += CountTags(chars);
            html.append(chars);
            if (htmlDepth == 0) {
                InsertHtml(html);
                html.clear();
            }
            insert = {};
            break;
        default:
            break;
        }
        if (blockType == MD_BLOCK_TD && table.active && table.column >= 0)
            table.filled[size_t(table.column)] = true;
        if (blockType == MD_BLOCK_CODE && insert == "\n") {
            // A code line's end opens the next line's block only when
            // something follows.
            needsBlock = true;
            insert = {};
        }
        if (inImage) {
            Target() += QChar::ObjectReplacementCharacter; // an image is one object
            return;
        }
        InsertText(insert);
    }

    // The import inserts into the document's first block while the document
    // has no text; after that each block adds a boundary.
    void InsertBlock()
    {
        if (!DocumentEmpty())
            Target() += u'\n';
        needsList = false;
        needsBlock = false;
        listItem = false;
    }

    bool DocumentEmpty() const { return text.isEmpty() && !table.active; }

    QString& Target() { return table.active ? table.cells[table.cursor] : text; }

    // Inserted text: a carriage return, alone or before a line feed, starts
    // a block like a line feed.
    void InsertText(std::string_view chars)
    {
        bool ascii = true;
        for (char c : chars)
            ascii = ascii && static_cast<unsigned char>(c) < 0x80 && c != '\r';
        if (ascii) // most pieces: appended without a temporary string
            Target() += QLatin1StringView(chars.data(), qsizetype(chars.size()));
        else
            InsertText(QString::fromUtf8(chars.data(), qsizetype(chars.size())));
    }

    void InsertText(const QString& chars)
    {
        QString& target = Target();
        if (!chars.contains(u'\r')) {
            target += chars;
            return;
        }
        for (qsizetype i = 0; i < chars.size(); ++i) {
            if (chars[i] != u'\r') {
                target += chars[i];
            } else {
                if (i + 1 < chars.size() && chars[i + 1] == u'\n')
                    ++i;
                target += u'\n';
            }
        }
    }

    // Inline HTML and entities go through Qt's HTML reader, as the import
    // inserts them; a note repeats few distinct ones, so each is read once.
    void InsertHtml(std::string_view source)
    {
        const QString key = QString::fromUtf8(source.data(), qsizetype(source.size()));
        auto it = htmlText.constFind(key);
        if (it == htmlText.cend())
            it = htmlText.insert(key, QTextDocumentFragment::fromHtml(key).toRawText());
        InsertText(*it);
    }

    // Tags opened minus tags closed in a piece of HTML, as the import counts
    // them: "<" before a letter opens, "/>" and "</" close.
    static int CountTags(std::string_view chars)
    {
        int depth = 0;
        for (size_t i = 0; i + 1 < chars.size(); ++i) {
            const char c = chars[i];
            const char next = chars[i + 1];
            if (c == '<' && ((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z')))
                ++depth;
        }
        for (size_t i = 0; i + 1 < chars.size();) {
            const char c = chars[i];
            const char next = chars[i + 1];
            if ((c == '/' && next == '>') || (c == '<' && next == '/')) {
                --depth;
                i += 2;
            } else {
                ++i;
            }
        }
        return depth;
    }

    // A cell at the end of every row.
    void AppendColumn()
    {
        std::vector<QString> cells;
        std::vector<bool> covered;
        cells.reserve(table.cells.size() + size_t(table.rows));
        for (int r = 0; r < table.rows; ++r) {
            for (int c = 0; c < table.columns; ++c) {
                const size_t k = size_t(r) * size_t(table.columns) + size_t(c);
                cells.push_back(std::move(table.cells[k]));
                covered.push_back(table.covered[k]);
            }
            cells.emplace_back();
            covered.push_back(false);
        }
        ++table.columns;
        table.cells = std::move(cells);
        table.covered = std::move(covered);
    }

    // A run of two or more empty cells after a cell with text is merged
    // into that cell.
    void MergeEmptyCells()
    {
        int mergeEnd = -1;
        int mergeBegin = -1;
        const size_t rowStart = size_t(table.rowCount - 1) * size_t(table.columns);
        for (int col = table.column; col >= 0; --col) {
            if (size_t(col) < table.filled.size() && table.filled[size_t(col)]) {
                if (mergeEnd >= 0 && mergeBegin >= 0)
                    for (int c = mergeBegin; c <= mergeEnd; ++c)
                        table.covered[rowStart + size_t(c)] = true;
                mergeEnd = -1;
                mergeBegin = -1;
            } else if (mergeEnd < 0) {
                mergeEnd = col;
            } else {
                mergeBegin = col;
            }
        }
    }

    void CloseTable()
    {
        for (size_t k = 0; k < table.cells.size(); ++k) {
            if (table.covered[k])
                continue;
            text += u'\n';
            text += table.cells[k];
        }
        text += u'\n';
        table = Table();
    }

    // What QTextDocument::toPlainText makes of separators and no-break spaces.
    static QString AsDocumentText(QString plain)
    {
        for (QChar& c : plain) {
            switch (c.unicode()) {
            case 0x2028: case 0x2029: case 0xFDD0: case 0xFDD1:
                c = u'\n';
                break;
            case 0x00A0:
                c = u' ';
                break;
            default:
                break;
            }
        }
        return plain;
    }

    QString text;
    Table table;
    int blockType = MD_BLOCK_DOC;
    bool needsBlock = false;
    bool needsList = false;
    bool listItem = false;
    bool inImage = false;
    int htmlDepth = 0;
    std::string html;
    QHash<QString, QString> htmlText;
};

} // namespace

QString NotePlainText::FromMarkdown(const QString& markdown)
{
    PlainTextWriter writer;
    return writer.Convert(markdown);
}

QString NotePlainText::FromMarkdownQt(const QString& markdown)
{
    QTextDocument document;
    document.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
    return document.toPlainText();
}
