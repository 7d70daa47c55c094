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
TESSARY_BUILD_NEEDS=(cmake:cmake ninja:ninja-build g++:g++)
TESSARY_TEST_NEEDS=(python3:python3 /usr/include/gtest/gtest.h:libgtest-dev
  /usr/include/benchmark/benchmark.h:libbenchmark-dev patch:patch ed:ed unifdef:unifdef
  git:git pr:coreutils msgfmt:gettext locale-gen:locales clang++:clang)
