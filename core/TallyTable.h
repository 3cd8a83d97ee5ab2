#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A grid of text cells with one heading row and one heading column: the model behind the main
// window's table and the ballot window's grid. Resizing keeps the texts of the cells that stay,
// as a string grid does.
class TallyTable
{
public:
    TallyTable() = default;
    TallyTable(int colCount, int rowCount);

    int colCount() const { return colCount_; }
    int rowCount() const { return rowCount_; }
    void setColCount(int count);
    void setRowCount(int count);
    void resize(int colCount, int rowCount);

    const std::string& cell(int col, int row) const;
    void setCell(int col, int row, std::string text);

    std::int32_t defaultColWidth() const { return defaultColWidth_; }
    std::int32_t defaultRowHeight() const { return defaultRowHeight_; }
    void setDefaultColWidth(std::int32_t width) { defaultColWidth_ = width; }
    void setDefaultRowHeight(std::int32_t height) { defaultRowHeight_ = height; }

private:
    std::size_t index(int col, int row) const;

    int colCount_ = 2;
    int rowCount_ = 2;
    std::vector<std::string> cells_ = std::vector<std::string>(4); // row-major
    std::int32_t defaultColWidth_ = 65;
    std::int32_t defaultRowHeight_ = 35;
};

inline constexpr std::string_view kCornerText = "\xCD\xB3\xBC\xC6\xB1\xED"; // 统计表
inline constexpr std::string_view kTotalText = "\xBA\xCF\xBC\xC6";          // 合计

// Lays the table out for a survey: metrics, size, the total heading, option names along row 0,
// candidate names down column 0 and empty count cells. The corner cell is left alone.
void layOutTallyTable(TallyTable& table, const std::vector<std::string>& candidates,
                      const std::vector<std::string>& options, std::int32_t colWidth,
                      std::int32_t rowHeight);
