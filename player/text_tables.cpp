/*
 * Lays an HTML or DTBook table out as a grid and gives each cell the headers that name it.
 * readTable first places the cells row by row, so that row and column spans take their slots, then
 * flattens the rows into the one array TextTable::at reads. A second pass over the placed cells
 * sorts the header cells by the columns and rows they head, and a third gives every cell its
 * headers' texts. The passes share cell indexes, so cells must keep their order once placed.
 * cellAndTable goes the other way, from an element up to its cell and table.
 */
#include "text_tables.h"

#include "xml_loading.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

namespace orvalle {

using namespace quillo;

namespace {

// Case is ignored, so TD and td match alike; null, text and comment nodes are never a match, which
// lets callers pass any sibling.
bool is(const xmlNode* node, const char* name) {
    return node != nullptr && node->type == XML_ELEMENT_NODE && node->name != nullptr &&
           xmlStrcasecmp(node->name, BAD_CAST name) == 0;
}

bool isCell(const xmlNode* node) {
    return is(node, "td") || is(node, "th");
}

// A span as written, within what a browser allows (1 to 1,000 columns, 65,534 rows).
int span(xmlNode* cell, const char* name, int most) {
    const std::string written = collapseWhiteSpace(attributeText(cell, name));
    // Text that is no number gives 0 from strtol and so becomes 1 by the clamp; "5000" with a most
    // of 1000 becomes 1000.
    const long value = written.empty() ? 1 : std::strtol(written.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, 1, most));
}

// The table's rows in order: its own, and those of its head, bodies and foot.
std::vector<xmlNode*> rowsOf(xmlNode* table) {
    std::vector<xmlNode*> rows;
    // Only direct children are looked at, so the rows of a table nested in a cell stay out. Rows
    // keep the document's order: a tfoot written before the tbody comes first.
    for (xmlNode* child = table->children; child != nullptr; child = child->next) {
        if (is(child, "tr")) rows.push_back(child);
        if (is(child, "thead") || is(child, "tbody") || is(child, "tfoot"))
            for (xmlNode* row = child->children; row != nullptr; row = row->next)
                if (is(row, "tr")) rows.push_back(row);
    }
    return rows;
}

// A grid larger than this is read no further: a hostile span cannot make it huge.
constexpr std::size_t kLargestGrid = 1 << 18;

}  // namespace

int TextTable::at(int row, int column) const {
    // The column must be checked by itself: in a grid 3 wide, row 0, column 3 would otherwise read
    // row 1, column 0.
    if (row < 0 || column < 0 || row >= rows || column >= columns) return -1;
    return grid[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
                static_cast<std::size_t>(column)];
}

// The walk ends at the nearest table, so an element in a nested table gets that table's cell, not
// the outer one. In a caption, or for the table element itself, the table is met before any cell
// and both results are null.
std::pair<xmlNode*, xmlNode*> cellAndTable(xmlNode* element) {
    xmlNode* cell = nullptr;
    for (xmlNode* at = element; at != nullptr && at->type == XML_ELEMENT_NODE; at = at->parent) {
        if (cell == nullptr && isCell(at)) cell = at;
        if (is(at, "table"))
            return cell != nullptr ? std::pair{cell, at} : std::pair{nullptr, nullptr};
    }
    return {nullptr, nullptr};
}

TextTable readTable(xmlNode* table) {
    TextTable read;
    if (xmlNode* caption = childElement(table, "caption", true))
        read.caption = elementText(caption);
    // Each row's occupied columns, as spans from rows above reach into it.
    std::vector<std::vector<int>> grid;
    // Counts the slots filled, not the cells: a cell of 2 rows by 3 columns adds 6. The limit is
    // tested between cells, so the cell that crosses it is still laid out whole.
    std::size_t placed = 0;
    const std::vector<xmlNode*> rows = rowsOf(table);
    for (std::size_t r = 0; r < rows.size() && placed < kLargestGrid; ++r) {
        // A row without cells still gets its line, so row numbers stay in step with the table's
        // rows.
        if (grid.size() <= r) grid.resize(r + 1);
        // Slots a row span from above has taken are passed over. If A in row 0 spans two rows,
        // grid[1][0] already holds A's index, and the first cell written in row 1 lands in column
        // 1.
        std::size_t column = 0;
        for (xmlNode* cell = rows[r]->children; cell != nullptr && placed < kLargestGrid;
             cell = cell->next) {
            if (!isCell(cell)) continue;
            while (column < grid[r].size() && grid[r][column] >= 0) ++column;
            TextTable::Cell added;
            added.row = static_cast<int>(r);
            added.column = static_cast<int>(column);
            added.columnSpan = span(cell, "colspan", 1000);
            // A row span reaches no further than the table's rows.
            added.rowSpan =
                std::min(span(cell, "rowspan", 65534), static_cast<int>(rows.size() - r));
            added.header = is(cell, "th");
            added.text = elementText(cell);
            added.element = cell;
            // The index the cell will have once it is pushed below; the grid holds indexes because
            // pointers into the vector would not survive its growth.
            const int index = static_cast<int>(read.cells.size());
            for (std::size_t rr = r; rr < r + static_cast<std::size_t>(added.rowSpan); ++rr) {
                if (grid.size() <= rr) grid.resize(rr + 1);
                std::vector<int>& line = grid[rr];
                const std::size_t end = column + static_cast<std::size_t>(added.columnSpan);
                // Slots passed over on the way are filled with -1, which at() returns for a place
                // without a cell.
                if (line.size() < end) line.resize(end, -1);
                for (std::size_t c = column; c < end; ++c) line[c] = index;
                placed += static_cast<std::size_t>(added.columnSpan);
            }
            column += static_cast<std::size_t>(added.columnSpan);
            read.cells.push_back(std::move(added));
        }
    }
    // Rows may be fewer than the table's when the limit stopped the reading; the vectors below are
    // sized by what was placed.
    read.rows = static_cast<int>(grid.size());
    for (const std::vector<int>& line : grid)
        read.columns = std::max(read.columns, static_cast<int>(line.size()));
    // Lines can differ in length; the short ones keep -1 to the full width, so that row * columns
    // + column finds any slot.
    read.grid.assign(static_cast<std::size_t>(read.rows) * static_cast<std::size_t>(read.columns),
                     -1);
    for (std::size_t r = 0; r < grid.size(); ++r)
        std::copy(grid[r].begin(), grid[r].end(),
                  read.grid.begin() +
                      static_cast<std::ptrdiff_t>(r * static_cast<std::size_t>(read.columns)));

    // What a header cell names: its scope says; without one, a th in a row of th alone heads
    // its column, any other th its row. Each column and each row knows its headers.
    std::vector<bool> headerRow(static_cast<std::size_t>(read.rows), true);
    // One td is enough to make its row an ordinary one, where a th without scope heads the row. A
    // cell counts for the row it starts in, not for those it spans into.
    for (const TextTable::Cell& cell : read.cells)
        if (!cell.header) headerRow[static_cast<std::size_t>(cell.row)] = false;
    std::vector<std::vector<int>> columnHeads(static_cast<std::size_t>(read.columns));
    std::vector<std::vector<int>> rowHeads(static_cast<std::size_t>(read.rows));
    std::unordered_map<std::string, int> ids;
    for (std::size_t i = 0; i < read.cells.size(); ++i) {
        const TextTable::Cell& cell = read.cells[i];
        xmlNode* element = const_cast<xmlNode*>(cell.element);
        const std::string id = attributeText(element, "id");
        // Any cell with an id is recorded, td too, since a headers attribute may list it; of two
        // with the same id the first is kept.
        if (!id.empty()) ids.emplace(id, static_cast<int>(i));
        if (!cell.header || cell.text.empty()) continue;
        const std::string scope = collapseWhiteSpace(attributeText(element, "scope"));
        const bool row = scope == "row" || scope == "rowgroup" ||
                         (scope != "col" && scope != "colgroup" &&
                          !headerRow[static_cast<std::size_t>(cell.row)]);
        // A header is entered under every row or column it spans: a th over columns 1 and 2 is
        // found from cells in either.
        if (row)
            for (int r = cell.row; r < cell.row + cell.rowSpan; ++r)
                rowHeads[static_cast<std::size_t>(r)].push_back(static_cast<int>(i));
        else
            for (int c = cell.column; c < cell.column + cell.columnSpan && c < read.columns; ++c)
                columnHeads[static_cast<std::size_t>(c)].push_back(static_cast<int>(i));
    }
    for (TextTable::Cell& cell : read.cells) {
        const std::string listed =
            collapseWhiteSpace(attributeText(const_cast<xmlNode*>(cell.element), "headers"));
        // A headers attribute replaces the search by position altogether, even when none of its
        // ids is found.
        if (!listed.empty()) {
            // Named by id: above it, its column's; any other, its row's.
            for (std::size_t at = 0; at < listed.size();) {
                // Ids stand one space apart after collapsing. For "a b", the first turn takes 0 to
                // 1, the next 2 to 3, and then at is 4 and the loop ends.
                const std::size_t end = std::min(listed.find(' ', at), listed.size());
                const auto named = ids.find(listed.substr(at, end - at));
                at = end + 1;
                if (named == ids.end()) continue;
                const TextTable::Cell& header = read.cells[static_cast<std::size_t>(named->second)];
                if (header.element == cell.element) continue;
                // Above means starting in an earlier row and sharing at least one column with the
                // cell.
                const bool above = header.row < cell.row &&
                                   header.column < cell.column + cell.columnSpan &&
                                   cell.column < header.column + header.columnSpan;
                (above ? cell.columnHeaders : cell.rowHeaders).push_back(header.text);
            }
            continue;
        }
        // A cell that spans several columns takes the headers of its first one. The lists were
        // filled in document order, so the nearest header above comes last.
        for (const int i : columnHeads[static_cast<std::size_t>(cell.column)]) {
            const TextTable::Cell& header = read.cells[static_cast<std::size_t>(i)];
            // The header must end before the cell starts, which also keeps a header from naming
            // itself: one in row 0 spanning two rows names cells from row 2 on.
            if (header.row + header.rowSpan <= cell.row) cell.columnHeaders.push_back(header.text);
        }
        for (const int i : rowHeads[static_cast<std::size_t>(cell.row)]) {
            const TextTable::Cell& header = read.cells[static_cast<std::size_t>(i)];
            if (header.column + header.columnSpan <= cell.column)
                cell.rowHeaders.push_back(header.text);
        }
    }
    return read;
}

}  // namespace orvalle
