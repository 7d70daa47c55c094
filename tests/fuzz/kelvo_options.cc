// Fuzz target of kelvo's option parsing and the completion of its
// settings: command lines drawn from the real option table (short and
// long forms, abbreviations, attached and separate arguments, arguments
// picked from interesting values or taken from the buffer, stray words).
//
// Invariants: a command line either completes (saying at most that a
// pattern did not compile) or takes a fatal path with status 2 and a
// diagnostic naming the program; one that completes leaves
// a style chosen, a positive tab size, the side-by-side columns inside
// the width, a kept prefix long enough for --indent-heuristic, and the
// same settings when parsed a second time after reset_settings (nothing
// of one parse leaks into the next), the search settings (--algorithm,
// --anchored, --indent-heuristic) included.  --help,
// --version and -X (it reads a file, or standard input) are not drawn.
#include <cstring>
#include <string>
#include <vector>

#include "front/exclude.h"
#include "front/front.h"
#include "fuzz_support.h"

namespace
{

std::string settings_snapshot()
{
  std::string s;
  auto add = [&s](const char *name, long long v) {
    s += name;
    s += '=';
    s += std::to_string(v);
    s += ';';
  };
  auto add_text = [&s](const char *name, const char *v) {
    s += name;
    s += '=';
    s += v ? v : "(none)";
    s += ';';
  };
  add("style", output_style);
  add("context", context);
  add("horizon", horizon_lines);
  add("tabsize", tabsize);
  add("width", width);
  add("expand", expand_tabs);
  add("initial_tab", initial_tab);
  add("blank_empty", suppress_blank_empty);
  add("left", left_column);
  add("suppress", suppress_common_lines);
  add("assist", merjo_merge_assist);
  add("half", merjo_half_width);
  add("column2", merjo_column2_offset);
  add("paginate", paginate);
  add_text("label0", file_label[0]);
  add_text("label1", file_label[1]);
  add_text("switches", switch_string);
  add_text("time", time_format);
  add("text", text);
  add("brief", brief);
  add("case", ignore_case);
  add("blank", ignore_blank_lines);
  add("ws", ignore_white_space);
  add("cr", strip_trailing_cr);
  add("name_case", ignore_file_name_case);
  add("noderef", no_dereference_symlinks);
  add("new", new_file);
  add("unidirectional", unidirectional_new_file);
  add("recursive", recursive);
  add("identical", report_identical_files);
  add("minimal", minimal);
  add("speed", speed_large_files);
  add("algorithm", static_cast<int>(algorithm));
  for (const char *a : anchored_texts)
    add_text("anchored", a);
  add("indent_heuristic", indent_heuristic);
  add_text("start", starting_file);
  add("function_re", regexp_active(function_regexp));
  add("ignore_re", regexp_active(ignore_regexp));
  for (const char *f : group_format)
    add_text("group", f);
  for (const char *f : line_format)
    add_text("line", f);
  add("no_output", no_kelvo_means_no_output);
  add("binary", files_can_be_treated_as_binary);
  add_text("from", parse.from_file);
  add_text("to", parse.to_file);
  return s;
}

const char *const arguments[] = {
    "",      "0",     "1",     "3",          "8",       "80",   "130",  "-1",
    "2k",    "x",     "-",     "%l\n",       "%<%>",    "%(n=0?a:b)", "%c'\\101'",
    "[",     "^#",    "a\\|b", "99999999999999999999", "0x10", "+5", "%L", "%dn %5xN",
};

// The values of --algorithm, and one it does not accept.
const char *const algorithms[] = {"patience", "histogram", "minimal", "default", "hist"};

bool drawable(const kelvo_option &o)
{
  if (!o.short_name && !o.long_name)
    return false;
  if (o.value == HELP_OPTION || o.short_name == 'v' || o.short_name == 'X')
    return false;
  return true;
}

// Builds the words of one command line.
std::vector<std::string> draw_command_line(fuzz_input *in)
{
  std::vector<const kelvo_option *> table;
  for (size_t i = 0; i < kelvo_option_count; i++)
    if (drawable(kelvo_options[i]))
      table.push_back(&kelvo_options[i]);
  std::vector<std::string> words = {"kelvo"};
  int count = in->byte() % 12;
  for (int w = 0; w < count && in->size; w++) {
    uint8_t how = in->byte();
    if (how % 16 == 0) {
      // A stray word, taken from the buffer.
      words.emplace_back(in->take(in->byte() % 8));
      continue;
    }
    const kelvo_option &o = *table[in->below(table.size())];
    std::string arg;
    bool has_arg = false;
    if (o.long_arg != no_argument || o.short_takes_arg) {
      uint8_t a = in->byte();
      has_arg = o.long_arg != optional_argument || a % 2;
      arg = a % 5 == 4 ? std::string(in->take(in->byte() % 8))
                       : arguments[a % (sizeof arguments / sizeof *arguments)];
      if (o.value == ALGORITHM_OPTION && a % 5 != 4)
        arg = algorithms[a / 5 % (sizeof algorithms / sizeof *algorithms)];
    }
    bool use_long = o.long_name && (!o.short_name || how % 2);
    if (use_long) {
      std::string name = o.long_name;
      if (how % 4 == 3 && name.size() > 3)
        name.resize(3 + in->byte() % (name.size() - 3)); // an abbreviation
      if (has_arg && (o.long_arg == optional_argument || how % 8 < 4)) {
        words.push_back("--" + name + "=" + arg);
      } else {
        words.push_back("--" + name);
        if (has_arg)
          words.push_back(arg);
      }
    } else {
      std::string word = std::string("-") + o.short_name;
      if (o.short_takes_arg) {
        if (how % 8 < 4 && !arg.empty()) {
          words.push_back(word + arg);
        } else {
          words.push_back(word);
          words.push_back(arg);
        }
      } else {
        words.push_back(word);
      }
    }
  }
  words.push_back("old");
  words.push_back("new");
  return words;
}

// Whether a word may be read as --help, --version or -v, which print and
// end the process (closing standard output): such lines are not parsed.
bool asks_for_help_or_version(const std::vector<std::string> &words)
{
  for (size_t i = 1; i < words.size(); i++) {
    // The parser sees each word up to its first zero byte.
    const std::string w = words[i].c_str();
    if (w.compare(0, 2, "--") == 0) {
      std::string name = w.substr(2, w.find('=') == std::string::npos ? std::string::npos
                                                                      : w.find('=') - 2);
      if (!name.empty() && (std::string("help").compare(0, name.size(), name) == 0 ||
                            std::string("version").compare(0, name.size(), name) == 0))
        return true;
    } else if (w.size() > 1 && w[0] == '-' && w.find('v') != std::string::npos) {
      return true;
    }
  }
  return false;
}

// Parses and completes one command line; returns 0 or the fatal status,
// with standard error in *diagnostic.
int parse_once(const std::vector<std::string> &words, std::string *diagnostic)
{
  // The settings point into the words (labels, formats): they live until
  // the next parse.
  static std::vector<std::string> copy;
  copy = words;
  std::vector<char *> argv;
  for (std::string &w : copy)
    argv.push_back(w.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(copy.size());
  reset_settings();
  free_exclude(excluded);
  excluded = nullptr;
  prepare_options();
  captured_stream err(&stderr);
  int status = 0;
  try {
    int first = parse_options(argc, argv.data());
    complete_settings(argv.data() + 1, first - 1);
  } catch (const fatal_exit &e) {
    status = e.status;
  }
  *diagnostic = err.text();
  return status;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  fuzz_start("kelvo");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  fuzz_input in{data, size};
  std::vector<std::string> words = draw_command_line(&in);
  if (getenv("TESSARY_FUZZ_SHOW")) {
    for (const std::string &w : words)
      fprintf(stderr, "[%s] ", w.c_str());
    fputc('\n', stderr);
  }
  if (asks_for_help_or_version(words))
    return 0;
  std::string line;
  for (const std::string &w : words)
    line += "[" + w + "] ";

  std::string diagnostic;
  int status = parse_once(words, &diagnostic);
  if (status != 0) {
    if (status != 2 || diagnostic.compare(0, 7, "kelvo: ") != 0)
      fuzz_fail("fatal path without status 2 and its diagnostic", line + "\n" + diagnostic);
    return 0;
  }
  // A pattern that does not compile is reported and dropped; nothing else
  // is said on a command line that completes.  (The pattern itself may
  // hold newlines, so the report is judged as a whole.)
  if (!diagnostic.empty() &&
      (diagnostic.compare(0, 7, "kelvo: ") != 0 || diagnostic.back() != '\n'))
    fuzz_fail("diagnostic on a command line that completed", line + "\n" + diagnostic);
  if (output_style == style_unset || tabsize < 1 || context < 0 || horizon_lines < 0)
    fuzz_fail("settings incomplete", line);
  if (indent_heuristic && horizon_lines < indent_heuristic_horizon)
    fuzz_fail("placing runs for readers with a short kept prefix", line);
  if (output_style == style_side_by_side &&
      (merjo_half_width < 0 || merjo_half_width > merjo_column2_offset ||
       merjo_column2_offset > width))
    fuzz_fail("side-by-side columns outside the width", line);
  std::string first = settings_snapshot();
  std::string again_diagnostic;
  if (parse_once(words, &again_diagnostic) != 0 || settings_snapshot() != first)
    fuzz_fail("a second parse of the same command line differs", line);
  reset_settings();
  return 0;
}
