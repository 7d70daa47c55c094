// Build-time generator, linked once with each program's option table:
// writes that program's bash or zsh completion script, or the plain list
// of its options that the manual pages are checked against.
//
//   shell_completion_NAME --bash NAME | --zsh NAME | --list
//
// Only the options the help rows name are offered (not the obsolete and
// private ones, nor the hidden aliases), zsh's with the row's text as
// description.  Options whose argument names a file complete file names,
// --kelvo-program completes command names, options with a fixed set of
// values complete those values, other arguments complete nothing, and
// operands complete file names, whatever bytes the names hold.  An option
// whose argument is optional takes it only after "=", so the next word is
// an operand.  A word after "--" is always an operand.
#include <cstdio>
#include <cstring>
#include <getopt.h>
#include <map>
#include <string>
#include <vector>

#include "option_list.h"

namespace
{

// What completes an option's argument, with the option's help text.
struct offered_word {
  std::string word;  // "-x" or "--name"
  bool takes_arg;    // a short option's required argument, or any long one's
  bool optional;     // a long option whose argument is optional
  option_argument kind;
  std::string values; // the fixed words of its argument, or ""
  std::string help;   // the help row's text, on one line
};

// The option words a help row names, and its text: the names come before
// the first run of two blanks, the text after it, its further lines
// joined.  "GTYPE" and "LTYPE" in a name stand for the forms they name.
void read_row(const char *row, std::map<std::string, std::string> *texts)
{
  std::string r(row);
  size_t start = r.find_first_not_of(' ');
  if (start == std::string::npos || r[start] != '-')
    return;
  size_t gap = r.find("  ", start);
  std::string names = r.substr(start, gap == std::string::npos ? std::string::npos : gap - start);
  std::string text;
  if (gap != std::string::npos) {
    bool blank = false;
    for (size_t i = r.find_first_not_of(' ', gap); i < r.size(); i++) {
      bool space = r[i] == ' ' || r[i] == '\n';
      if (space && !blank && !text.empty())
        text += ' ';
      else if (!space)
        text += r[i];
      blank = space;
    }
    while (!text.empty() && text.back() == ' ')
      text.pop_back();
  }
  size_t i = 0;
  while (i < names.size()) {
    size_t end = names.find_first_of(" ,=[", i);
    if (end == std::string::npos)
      end = names.size();
    std::string word = names.substr(i, end - i);
    if (word.size() > 1 && word[0] == '-') {
      std::vector<std::string> forms{word};
      for (auto [type, list] : {std::pair<const char *, std::vector<const char *>>{
                                    "GTYPE", {"old", "new", "unchanged", "changed"}},
                                {"LTYPE", {"old", "new", "unchanged"}}})
        if (size_t at = word.find(type); at != std::string::npos) {
          forms.clear();
          for (const char *t : list)
            forms.push_back(word.substr(0, at) + t + word.substr(at + strlen(type)));
        }
      for (const std::string &f : forms)
        texts->emplace(f, text);
    }
    i = names.find_first_not_of(" ,", names.find_first_of(" ,", end));
    if (i == std::string::npos)
      break;
  }
}

std::vector<offered_word> offered_words(const std::vector<listed_option> &list)
{
  std::map<std::string, std::string> texts;
  for (const char *row : program_help_rows())
    if (row)
      read_row(row, &texts);
  std::map<std::string, std::string> values;
  for (const option_values &v : program_option_values())
    values["--" + std::string(v.long_name)] = v.words;
  std::vector<offered_word> words;
  auto add = [&](const std::string &w, bool takes_arg, bool optional, option_argument kind) {
    auto text = texts.find(w);
    if (text == texts.end())
      return;
    auto v = values.find(w);
    words.push_back({w, takes_arg, optional, kind, v == values.end() ? "" : v->second,
                     text->second});
  };
  for (const listed_option &o : list) {
    if (!o.offered)
      continue;
    std::string long_word = o.long_name ? "--" + std::string(o.long_name) : "";
    if (o.short_name) {
      offered_word before{};
      add(std::string("-") + o.short_name, o.short_takes_arg, false, o.kind);
      // The short form shares the long form's fixed values.
      if (!words.empty() && words.back().word[1] == o.short_name && o.long_name &&
          values.count(long_word))
        words.back().values = values[long_word];
    }
    if (o.long_name)
      add(long_word, o.long_arg != no_argument, o.long_arg == optional_argument, o.kind);
  }
  return words;
}

// The words of the options that match, as a case pattern ("-X|--exclude-from"),
// or "" when there are none.
template <class Match>
std::string pattern(const std::vector<offered_word> &words, Match match)
{
  std::string p;
  for (const offered_word &w : words)
    if (match(w))
      p += (p.empty() ? "" : "|") + w.word;
  return p;
}

void case_arm(const std::string &pattern, const char *action)
{
  if (!pattern.empty())
    printf("    %s)\n      %s\n      return ;;\n", pattern.c_str(), action);
}

// The arms for the option before the argument being completed: after "="
// every option with an argument, as a separate word only those whose
// argument is required.
void argument_arms(const std::vector<offered_word> &words, bool after_equals, const char *fn)
{
  auto takes = [after_equals](const offered_word &w) {
    bool is_long = w.word.size() > 2;
    return w.takes_arg && (after_equals ? is_long : !w.optional);
  };
  std::string files_call = std::string(fn) + "_files \"$cur\"";
  case_arm(pattern(words, [&](const offered_word &w) {
             return takes(w) && w.kind == option_argument::file;
           }),
           files_call.c_str());
  case_arm(pattern(words, [&](const offered_word &w) {
             return takes(w) && w.kind == option_argument::command;
           }),
           "mapfile -t COMPREPLY < <(compgen -c -- \"$cur\")");
  for (const offered_word &w : words)
    if (takes(w) && !w.values.empty()) {
      std::string action = "mapfile -t COMPREPLY < <(compgen -W '" + w.values + "' -- \"$cur\")";
      case_arm(w.word, action.c_str());
    }
  case_arm(pattern(words, [&](const offered_word &w) {
             return takes(w) && w.values.empty() && w.kind == option_argument::word;
           }),
           ":");
}

void write_bash(const std::vector<offered_word> &words, const char *name)
{
  std::string list;
  for (const offered_word &w : words)
    list += (list.empty() ? "" : " ") + w.word +
            (w.takes_arg && !w.optional && w.word.size() > 2 ? "=" : "");
  std::string fn = "_tessary_" + std::string(name);
  const char *f = fn.c_str();
  printf("# bash completion for %s, generated from its option table and help.\n", name);
  printf("# File names as typed, perhaps quoted or with backslashes, completed\n");
  printf("# as whole names whatever bytes they hold.\n");
  printf("%s_files()\n{\n", f);
  printf("  local word=$1 plain= i c\n");
  printf("  case $word in\n");
  printf("  \\'*)\n    plain=${word#\\'} ;;\n");
  printf("  \\\"*)\n");
  printf("    word=${word#\\\"}\n");
  printf("    for ((i = 0; i < ${#word}; i++)); do\n");
  printf("      c=${word:i:1}\n");
  printf("      if [[ $c == \\\\ && ${word:i+1:1} == [\\\"\\\\\\$\\`] ]]; then\n");
  printf("        i=$((i + 1)) c=${word:i:1}\n");
  printf("      fi\n");
  printf("      plain+=$c\n");
  printf("    done ;;\n");
  printf("  *)\n");
  printf("    for ((i = 0; i < ${#word}; i++)); do\n");
  printf("      c=${word:i:1}\n");
  printf("      if [[ $c == \\\\ ]]; then\n");
  printf("        i=$((i + 1)) c=${word:i:1}\n");
  printf("      fi\n");
  printf("      plain+=$c\n");
  printf("    done ;;\n");
  printf("  esac\n");
  printf("  compopt -o filenames 2>/dev/null\n");
  printf("  mapfile -t COMPREPLY < <(compgen -f -- \"$plain\")\n");
  printf("}\n");
  printf("%s()\n{\n", f);
  printf("  local cur=${COMP_WORDS[COMP_CWORD]} prev= equals= i\n");
  printf("  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}\n");
  printf("  COMPREPLY=()\n");
  printf("  for ((i = 1; i < COMP_CWORD; i++)); do\n");
  printf("    if [[ ${COMP_WORDS[i]} == -- ]]; then\n");
  printf("      %s_files \"$cur\"\n", f);
  printf("      return\n");
  printf("    fi\n");
  printf("  done\n");
  printf("  # \"--opt=value\" arrives as one word or, split at \"=\", as three.\n");
  printf("  if [[ $cur == = ]]; then\n");
  printf("    cur= equals=1\n");
  printf("  elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then\n");
  printf("    prev=${COMP_WORDS[COMP_CWORD - 2]} equals=1\n");
  printf("  elif [[ $cur == --*=* ]]; then\n");
  printf("    prev=${cur%%%%=*} cur=${cur#*=} equals=1\n");
  printf("  fi\n");
  printf("  if [[ $equals ]]; then\n");
  printf("    case $prev in\n");
  argument_arms(words, true, f);
  printf("    esac\n");
  printf("    return\n");
  printf("  fi\n");
  printf("  # An optional argument comes only after \"=\": the next word is not one.\n");
  printf("  case $prev in\n");
  argument_arms(words, false, f);
  printf("  esac\n");
  printf("  if [[ $cur == -* ]]; then\n");
  printf("    # Option words are not file names: \"=\" is not to be quoted.\n");
  printf("    compopt +o filenames 2>/dev/null\n");
  printf("    mapfile -t COMPREPLY < <(compgen -W '%s' -- \"$cur\")\n", list.c_str());
  printf("    [[ ${#COMPREPLY[@]} == 1 && $COMPREPLY == *= ]] && compopt -o nospace 2>/dev/null\n");
  printf("  else\n");
  printf("    %s_files \"$cur\"\n", f);
  printf("  fi\n");
  printf("}\n");
  printf("complete -o filenames -F %s %s\n", f, name);
}

// Text for inside an _arguments description within single quotes.
std::string zsh_text(const std::string &text)
{
  std::string out;
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else if (c == '[' || c == ']' || c == '\\' || c == ':')
      out += std::string("\\") + c;
    else
      out += c;
  }
  return out;
}

// One _arguments spec word, quoted for the shell.
std::string zsh_spec(const offered_word &w)
{
  std::string s = "'*";
  s += w.word;
  bool is_long = w.word.size() > 2;
  if (w.takes_arg)
    s += is_long ? (w.optional ? "=-" : "=") : "+";
  s += '[';
  s += zsh_text(w.help);
  s += ']';
  if (w.takes_arg) {
    std::string action = w.kind == option_argument::file      ? "_files"
                         : w.kind == option_argument::command ? "_command_names -e"
                         : !w.values.empty()                  ? '(' + w.values + ')'
                                                              : " ";
    const char *what = w.kind == option_argument::file      ? "file"
                       : w.kind == option_argument::command ? "program"
                                                            : "value";
    s += std::string(w.optional ? "::" : ":") + what + ":" + action;
  }
  return s + "'";
}

void write_zsh(const std::vector<offered_word> &words, const char *name)
{
  printf("#compdef %s\n", name);
  printf("# zsh completion for %s, generated from its option table and help.\n", name);
  printf("_arguments -S");
  for (const offered_word &w : words)
    printf(" \\\n  %s", zsh_spec(w).c_str());
  printf(" \\\n  '*:file:_files'\n");
}

void write_list(const std::vector<listed_option> &list)
{
  for (const listed_option &o : list) {
    if (o.short_name)
      printf("-%c\n", o.short_name);
    if (o.long_name)
      printf("--%s\n", o.long_name);
  }
}

} // namespace

int main(int argc, char **argv)
{
  std::vector<listed_option> list = program_options();
  if (argc == 3 && !strcmp(argv[1], "--bash"))
    write_bash(offered_words(list), argv[2]);
  else if (argc == 3 && !strcmp(argv[1], "--zsh"))
    write_zsh(offered_words(list), argv[2]);
  else if (argc == 2 && !strcmp(argv[1], "--list"))
    write_list(list);
  else {
    fprintf(stderr, "usage: %s --bash NAME | --zsh NAME | --list\n", argv[0]);
    return 2;
  }
  return fflush(stdout) || ferror(stdout) ? 1 : 0;
}
