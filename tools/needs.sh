# Sourced by the set-up scripts: makes sure the build and test tools are
# here, installing the Debian packages when run as root with apt-get, and
# otherwise naming exactly what is missing.
tessary_need() {
  # Pairs of "command-or-file:debian-package".
  local missing=() item check pkg
  for item in "$@"; do
    check=${item%%:*}
    pkg=${item#*:}
    if [ "${check#/}" != "$check" ]; then
      [ -e "$check" ] || missing+=("$pkg")
    else
      command -v "$check" >/dev/null 2>&1 || missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "installing: ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq >/dev/null && apt-get install -y -qq "${missing[@]}" >/dev/null || {
      echo "could not install: ${missing[*]}" >&2; return 1; }
  else
    echo "missing Debian packages: ${missing[*]}" >&2
    echo "install them with: sudo apt-get install ${missing[*]}" >&2
    return 1
  fi
}
# Makes sure each named locale (e.g. en_US.UTF-8) is generated: as root on
# Debian it is enabled in /etc/locale.gen and built with locale-gen,
# otherwise the exact command is named.
tessary_need_locales() {
  local missing=() name have
  have=$(locale -a 2>/dev/null | tr 'A-Z' 'a-z' | tr -d -- '-')
  for name in "$@"; do
    printf '%s\n' "$have" | grep -qx "$(printf '%s' "$name" | tr 'A-Z' 'a-z' | tr -d -- '-')" ||
      missing+=("$name")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ] && [ -f /etc/locale.gen ] && command -v locale-gen >/dev/null 2>&1; then
    echo "generating locales: ${missing[*]}" >&2
    for name in "${missing[@]}"; do
      # A line "NAME CHARSET", maybe commented out.
      if grep -q "^# *$name ${name##*.}\$" /etc/locale.gen; then
        sed -i "s/^# *$name ${name##*.}\$/$name ${name##*.}/" /etc/locale.gen
      else
        grep -q "^$name ${name##*.}\$" /etc/locale.gen || echo "$name ${name##*.}" >>/etc/locale.gen
      fi
    done
    locale-gen >/dev/null || { echo "could not generate: ${missing[*]}" >&2; return 1; }
  else
    echo "missing locales: ${missing[*]}" >&2
    local lines=""
    for name in "${missing[@]}"; do lines+="$name ${name##*.}\\n"; done
    echo "generate them with: printf '$lines' | sudo tee -a /etc/locale.gen && sudo locale-gen" >&2
    return 1
  fi
}
TESSARY_BUILD_NEEDS=(cmake:cmake ninja:ninja-build g++:g++)
TESSARY_TEST_NEEDS=(python3:python3 /usr/include/gtest/gtest.h:libgtest-dev
  /usr/include/benchmark/benchmark.h:libbenchmark-dev patch:patch ed:ed unifdef:unifdef
  git:git pr:coreutils msgfmt:gettext locale-gen:locales clang++:clang
  help2man:help2man groff:groff-base man:man-db dpkg-shlibdeps:dpkg-dev strace:strace
  zsh:zsh /usr/share/bash-completion/bash_completion:bash-completion lintian:lintian)
# Locales the end-to-end cases run the programs under (collation and
# multibyte file names).
TESSARY_TEST_LOCALES=(en_US.UTF-8)
