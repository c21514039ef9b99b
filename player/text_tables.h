// A table of a book's text as a reader moves through it: its rows and columns, its caption, and
// each cell where it stands, with the headers that name it.
#pragma once

#include "xml_ptr.h"

#include <string>
#include <vector>

namespace orvalle {

struct TextTable {
    std::string caption;
    int rows = 0;
    int columns = 0;
    struct Cell {
        int row = 0;
        int column = 0;
        int rowSpan = 1;
        int columnSpan = 1;
        bool header = false;  // a th
        std::string text;
        // The texts of the header cells that name it: those above it for its column, those
        // before it in its row, nearest last; or those its `headers` attribute lists.
        std::vector<std::string> columnHeaders;
        std::vector<std::string> rowHeaders;
        const xmlNode* element = nullptr;  // its td or th, while the document is kept
    };
    std::vector<Cell> cells;  // in document order
    // The cell that covers a row and column; -1 outside the table or where no cell stands.
    int at(int row, int column) const;
    std::vector<int> grid;  // rows x columns, each a cell's index or -1
};

// Reads a table element: its rows (its own, not a table's inside it), its cells with their
// spans laid out as a browser lays them, its caption and every cell's headers (th with `scope`,
// th without one by where it stands, `headers` by id).
TextTable readTable(xmlNode* table);

// The td or th an element is (in), and the table that cell belongs to; both null outside any.
std::pair<xmlNode*, xmlNode*> cellAndTable(xmlNode* element);

}  // namespace orvalle
