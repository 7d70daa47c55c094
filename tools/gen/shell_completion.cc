// Build-time generator, linked once with each program's option table:
// writes that program's bash or zsh completion script, or the plain list
// of its options that the manual pages are checked against.
//
//   shell_completion_NAME --bash NAME | --zsh NAME | --list
//
// Options whose argument names a file complete file names, --kelvo-program
// completes command names, other arguments complete nothing, operands
// complete file names.  A word after "--" is always an operand.  The
// obsolete and private options are listed but not offered.
#include <cstdio>
#include <cstring>
#include <getopt.h>
#include <string>
#include <vector>

#include "option_list.h"

namespace
{

// The words of the options whose argument has the given kind, as a case
// pattern ("-X|--exclude-from|..."), or "" when there are none.
std::string pattern(const std::vector<listed_option> &list, option_argument kind)
{
  std::string p;
  for (const listed_option &o : list) {
    if (o.kind != kind)
      continue;
    if (o.short_name && o.short_takes_arg)
      p += (p.empty() ? "-" : "|-") + std::string(1, o.short_name);
    if (o.long_name && o.long_arg != no_argument)
      p += (p.empty() ? "--" : "|--") + std::string(o.long_name);
  }
  return p;
}

void write_bash(const std::vector<listed_option> &list, const char *name)
{
  std::string words;
  for (const listed_option &o : list) {
    if (!o.offered)
      continue;
    if (o.short_name)
      words += std::string(words.empty() ? "" : " ") + '-' + o.short_name;
    if (o.long_name)
      words += std::string(words.empty() ? "" : " ") + "--" + o.long_name +
               (o.long_arg == required_argument ? "=" : "");
  }
  std::string files = pattern(list, option_argument::file);
  std::string commands = pattern(list, option_argument::command);
  std::string others = pattern(list, option_argument::word);
  std::string fn = "_tessary_" + std::string(name);
  printf("# bash completion for %s, generated from its option table.\n", name);
  printf("%s()\n{\n", fn.c_str());
  printf("  local cur=${COMP_WORDS[COMP_CWORD]} prev= i\n");
  printf("  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}\n");
  printf("  COMPREPLY=()\n");
  printf("  for ((i = 1; i < COMP_CWORD; i++)); do\n");
  printf("    if [[ ${COMP_WORDS[i]} == -- ]]; then\n");
  printf("      COMPREPLY=($(compgen -f -- \"$cur\"))\n");
  printf("      return\n");
  printf("    fi\n");
  printf("  done\n");
  printf("  # \"--opt=value\" arrives as one word or, split at \"=\", as three.\n");
  printf("  if [[ $cur == = ]]; then\n");
  printf("    cur=\n");
  printf("  elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then\n");
  printf("    prev=${COMP_WORDS[COMP_CWORD - 2]}\n");
  printf("  elif [[ $cur == --*=* ]]; then\n");
  printf("    prev=${cur%%%%=*} cur=${cur#*=}\n");
  printf("  fi\n");
  printf("  case $prev in\n");
  if (!files.empty())
    printf("  %s)\n    COMPREPLY=($(compgen -f -- \"$cur\"))\n    return ;;\n", files.c_str());
  if (!commands.empty())
    printf("  %s)\n    COMPREPLY=($(compgen -c -- \"$cur\"))\n    return ;;\n", commands.c_str());
  if (!others.empty())
    printf("  %s)\n    return ;;\n", others.c_str());
  printf("  esac\n");
  printf("  if [[ $cur == -* ]]; then\n");
  printf("    COMPREPLY=($(compgen -W '%s' -- \"$cur\"))\n", words.c_str());
  printf("    [[ ${#COMPREPLY[@]} == 1 && $COMPREPLY == *= ]] && compopt -o nospace 2>/dev/null\n");
  printf("  else\n");
  printf("    COMPREPLY=($(compgen -f -- \"$cur\"))\n");
  printf("  fi\n");
  printf("}\n");
  printf("complete -o filenames -F %s %s\n", fn.c_str(), name);
}

// One _arguments spec word, quoted for the shell.
std::string zsh_spec(const std::string &flag, bool takes_arg, bool optional, option_argument kind)
{
  std::string s = "'*" + flag;
  if (takes_arg) {
    const char *action = kind == option_argument::file      ? "_files"
                         : kind == option_argument::command ? "_command_names -e"
                                                            : " ";
    const char *what = kind == option_argument::file      ? "file"
                       : kind == option_argument::command ? "program"
                                                          : "value";
    bool is_long = flag.size() > 2;
    s += is_long ? (optional ? "=-" : "=") : "+";
    s += std::string(optional ? "::" : ":") + what + ":" + action;
  }
  return s + "'";
}

void write_zsh(const std::vector<listed_option> &list, const char *name)
{
  printf("#compdef %s\n", name);
  printf("# zsh completion for %s, generated from its option table.\n", name);
  printf("_arguments -S");
  for (const listed_option &o : list) {
    if (!o.offered)
      continue;
    if (o.short_name)
      printf(" \\\n  %s",
             zsh_spec(std::string("-") + o.short_name, o.short_takes_arg, false, o.kind).c_str());
    if (o.long_name)
      printf(" \\\n  %s", zsh_spec(std::string("--") + o.long_name, o.long_arg != no_argument,
                                   o.long_arg == optional_argument, o.kind)
                              .c_str());
  }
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
    write_bash(list, argv[2]);
  else if (argc == 3 && !strcmp(argv[1], "--zsh"))
    write_zsh(list, argv[2]);
  else if (argc == 2 && !strcmp(argv[1], "--list"))
    write_list(list);
  else {
    fprintf(stderr, "usage: %s --bash NAME | --zsh NAME | --list\n", argv[0]);
    return 2;
  }
  return fflush(stdout) || ferror(stdout) ? 1 : 0;
}
