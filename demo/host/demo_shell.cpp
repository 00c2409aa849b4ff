/*
 * Runs one command line at a time against plug-in functions and prints what comes back. executeCmd
 * splits the line at white space, takes the first two words as the command and the others as
 * name=value arguments, and calls the function that CDLLMgr finds for them. On success filtersFrom
 * turns the same arguments into filters, which change the returned table in place before
 * printTable lays it out; on failure printError renders the code with the response.
 */
#include "demo_shell.h"

#include "../plugin/disk_commands.h"

#include <clirt/args.h>
#include <clirt/column_filters.h>
#include <clirt/display_error.h>
#include <clirt/dll_mgr.h>
#include <clirt/message_args.h>
#include <clirt/row_filters.h>
#include <clirt/string_util.h>
#include <clirt/table.h>

#include <algorithm>
#include <iomanip>
#include <ostream>
#include <sstream>

namespace {

constexpr int kUnknownCommandMsg = 1002;
constexpr int kListedMsg = 1001;
constexpr int kPluginMissingErr = 1077949003;

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string word; in >> word;) {
    out.push_back(word);
  }
  return out;
}

std::vector<std::string> commaList(const std::string& text) {
  std::vector<std::string> items;
  splitString_Escape(text, items, ",", true);
  return items;
}

// "column~pattern" as a row condition.
CRowFilterCondition* conditionFrom(const std::string& text) {
  // Only the first "~" splits: "status~normal" gives the column "status" and the pattern "normal".
  // Without one the pattern is ".*".
  const std::string::size_type at = text.find('~');
  if (at == std::string::npos) {
    return new CRegexConditaion(text, ".*");
  }
  return new CRegexConditaion(text.substr(0, at), text.substr(at + 1));
}

}  // namespace

// Both references are kept, so rep and out must outlive the shell.
DemoShell::DemoShell(CContextRep& rep, std::ostream& out) : m_rep(rep), m_out(out) {}

// Filters in the order a display applies them: rows first, then columns,
// then the sort and the style.
std::vector<std::unique_ptr<CFilter>> DemoShell::filtersFrom(CArgs& args) {
  std::vector<std::unique_ptr<CFilter>> filters;
  CRowFilterCondition* condition = nullptr;
  for (unsigned int i = 0; i < args.getParamCount(); ++i) {
    const std::string& name = args.getParamName(i);
    const std::string& value = args.getParamValue(i);
    if (name == "where") {
      // A second "where" starts the condition afresh; the earlier one has not yet gone to a
      // filter, so it is still freed here.
      delete condition;
      condition = conditionFrom(value);
    } else if (name == "and" && condition != nullptr) {
      // Conditions build up from left to right, so where=A and=B or=C means (A and B) or C. An
      // "and" or "or" ahead of the first "where" is ignored.
      condition = new CCompositionCondAnd(condition, conditionFrom(value));
    } else if (name == "or" && condition != nullptr) {
      condition = new CCompositionCondOR(condition, conditionFrom(value));
    }
  }
  if (condition != nullptr) {
    filters.emplace_back(new CRowFilter(condition));
  }
  std::string value;
  if (args.getParamValue("include", value)) {
    filters.emplace_back(new CIncludeColFilter(commaList(value)));
  }
  if (args.getParamValue("exclude", value)) {
    filters.emplace_back(new CExcludeColFilter(commaList(value)));
  }
  if (args.getParamValue("sort", value) && !value.empty()) {
    // sort=-capacity sorts by "capacity" from high to low; without the leading "-" the order is
    // ascending.
    const bool descending = value[0] == '-';
    filters.emplace_back(new CSortFilter(descending ? value.substr(1) : value, !descending));
  }
  if (args.getParamValue("style", value)) {
    filters.emplace_back(
        new CChangeStyleFilter(static_cast<DISPLAY_TYPE>(std::atoi(value.c_str()))));
  }
  return filters;
}

void DemoShell::printTable(const CTable& table) {
  const DISPLAY_TYPE style = table.getStyle();
  const int cols = table.getColNum(style);
  std::vector<std::vector<std::string>> lines(1);
  table.getHeadName(lines[0], style);
  for (int pos = 0; pos < table.getRowNum(); ++pos) {
    std::vector<CTableCell> cells;
    table.getRow(pos, cells, style);
    std::vector<std::string> line;
    for (int c = 0; c < cols && c < static_cast<int>(cells.size()); ++c) {
      const CTableColumn& column = table.getCol(static_cast<unsigned int>(c), style);
      // Converted before the widths are measured, since the printed text can differ in length from
      // the stored one.
      line.push_back(CTableColumn::getCellValue(cells[c].getValue(), column.cellType));
    }
    lines.push_back(line);
  }
  std::vector<std::size_t> widths(static_cast<std::size_t>(cols), 0);
  for (const auto& line : lines) {
    for (std::size_t c = 0; c < line.size() && c < widths.size(); ++c) {
      widths[c] = std::max(widths[c], line[c].size());
    }
  }
  const std::string separator = m_rep.m_separator.empty() ? "  " : m_rep.m_separator;
  for (const auto& line : lines) {
    std::string text;
    for (std::size_t c = 0; c < line.size(); ++c) {
      std::ostringstream cell;
      cell << std::left << std::setw(static_cast<int>(widths[c])) << line[c];
      text += (c == 0 ? "" : separator) + cell.str();
    }
    // Removes the padding after the last column. For a line of spaces alone, npos + 1 wraps to 0
    // and the whole text goes.
    text.erase(text.find_last_not_of(' ') + 1);
    m_out << text << "\n";
  }
}

void DemoShell::printError(int code, const std::string& response) {
  CIODisplayError display(*m_rep.m_errorCodeMgr);
  m_out << display.displayErrorMsgByrsp(response, code) << "\n";
}

int DemoShell::executeCmd(const std::string& line) {
  const std::vector<std::string> w = words(line);
  CContext ctx(m_rep);
  if (w.size() < 2) {
    m_out << ctx.getMsg(kUnknownCommandMsg, CMessageArgs(line)) << "\n";
    return -1;
  }
  CArgs args;
  for (std::size_t i = 2; i < w.size(); ++i) {
    // The first "=" splits, so where=a=b gives the value "a=b"; a word without one becomes a name
    // with an empty value.
    const std::string::size_type eq = w[i].find('=');
    args.addArg(w[i].substr(0, eq), eq == std::string::npos ? "" : w[i].substr(eq + 1));
  }
  CInputCmd cmd;
  cmd.setCmdID(w[0] + " " + w[1]);
  // "show disk" gives the function name demo_show_disk, looked up in demodisk.
  cmd.setCmdImp("demo_" + w[0] + "_" + w[1]);
  cmd.setArgs(&args);

  // The plug-in of an object is lib"demo"<object>.so in the plug-in directory.
  auto fn = reinterpret_cast<DemoCommandFn>(
      ctx.getDLLMgr()->getSymbol("demo" + w[1], cmd.getCmdImp()));
  if (fn == nullptr) {
    m_out << ctx.getErrMsg(kPluginMissingErr, CMessageArgs(cmd.getCmdID())) << "\n";
    return -1;
  }
  CTable* raw = nullptr;
  std::string response;
  const int code = fn(ctx, cmd, raw, response);
  // Taken over before the code is checked, so a table handed back with an error is freed too.
  std::unique_ptr<CTable> table(raw);
  if (code != 0) {
    update_cmd_result(code, &ctx);
    printError(code, response);
    return code;
  }
  // Counted now because the filters below work on this same table and can remove rows.
  const std::string listed = std::to_string(table->getRowNum());
  for (auto& filter : filtersFrom(args)) {
    filter->filterTable(*table);
  }
  printTable(*table);
  m_out << ctx.getMsg(kListedMsg, CMessageArgs(listed, std::to_string(table->getRowNum())))
        << "\n";
  return 0;
}
