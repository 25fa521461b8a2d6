/*
 * Draws the keys as a text table: for each row a border, a line with number and mark, then the
 * title lines. The cells of a row are built first, each as a list of lines, because the output
 * runs across all cells line by line.
 */
#include "grid.hpp"

#include "text/text.hpp"

namespace decksim {
namespace {

constexpr std::size_t cellWidth = 18;
constexpr std::size_t titleLines = 2;

// Counts code points, not bytes: "✓" is three bytes long but gets 17 spaces. The cut comes first,
// so the subtraction cannot go below zero.
std::string padded(std::string_view s) {
  const std::string_view cut = varek::text::firstCodePoints(s, cellWidth);
  const std::size_t width = varek::text::codePointCount(cut);
  return std::string(cut) + std::string(cellWidth - width, ' ');
}

// An empty title gives one empty line, and a trailing newline adds an empty last line.
std::vector<std::string> linesOf(std::string_view title) {
  std::vector<std::string> lines;
  while (true) {
    const auto newline = title.find('\n');
    lines.emplace_back(title.substr(0, newline));
    if (newline == std::string_view::npos) break;
    title.remove_prefix(newline + 1);
  }
  return lines;
}

}  // namespace

// columns must be positive, since the row loop advances by it. Without keys the result is a single
// border.
std::string renderGrid(const std::vector<key>& keys, const std::map<int, keyFace>& faces,
                       int columns) {
  std::string out;
  const std::string border = [&] {
    std::string b = "+";
    for (int c = 0; c < columns; ++c) b += std::string(cellWidth + 2, '-') + "+";
    return b + "\n";
  }();
  for (std::size_t row = 0; row * columns < keys.size(); ++row) {
    out += border;
    std::vector<std::vector<std::string>> cells;
    for (int c = 0; c < columns; ++c) {
      const std::size_t i = row * columns + c;
      std::vector<std::string> cell(titleLines + 1);
      // Slots after the last key stay blank but are still drawn, so the last row is closed.
      if (i < keys.size()) {
        const auto found = faces.find(keys[i].number);
        const keyFace face = found == faces.end() ? keyFace{} : found->second;
        std::string head = std::to_string(keys[i].number);
        if (!face.mark.empty()) head += "  [" + face.mark + "]";
        cell[0] = head;
        auto lines = linesOf(face.title);
        // A title taller than the cell keeps its last lines, where the words are.
        const std::size_t skip = lines.size() > titleLines ? lines.size() - titleLines : 0;
        // For "x\ny\nz" skip is 1, so y and z land in cell[1] and cell[2].
        for (std::size_t l = 0; l + skip < lines.size(); ++l) cell[1 + l] = lines[l + skip];
      }
      cells.push_back(std::move(cell));
    }
    for (std::size_t l = 0; l < titleLines + 1; ++l) {
      out += "|";
      for (const auto& cell : cells) out.append(" ").append(padded(cell[l])).append(" |");
      out += "\n";
    }
  }
  return out + border;
}

}  // namespace decksim
