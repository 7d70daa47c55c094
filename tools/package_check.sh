#!/usr/bin/env bash
# Installs a tessary .deb with dpkg (as root), checks that the installed
# programs, manual page, catalogs and completions work, and removes the
# package again, checking that nothing of it is left.
#   tools/package_check.sh PACKAGE.deb
set -eu
deb=$1
[ "$(id -u)" -eq 0 ] || { echo "run as root: the package is installed with dpkg" >&2; exit 1; }
! dpkg -s tessary >/dev/null 2>&1 || { echo "tessary is installed already; not touching it" >&2; exit 1; }
dpkg-deb --field "$deb" Package Version Depends Recommends
contents=$(dpkg-deb --contents "$deb")
for want in bin/kelvo bin/kelvo3 bin/merjo bin/octra share/man/man1/kelvo.1.gz \
  share/locale/de/LC_MESSAGES/tessary.mo share/locale/fr/LC_MESSAGES/tessary.mo \
  share/bash-completion/completions/kelvo share/zsh/site-functions/_kelvo \
  share/doc/tessary/changelog.gz share/doc/tessary/copyright \
  share/doc/tessary/examples/kelvo-git-diff share/doc/tessary/examples/kelvo3-git-merge; do
  grep -q "\./usr/$want\$" <<<"$contents" || { echo "not in the package: $want" >&2; exit 1; }
done
# Minimal images may exclude manual pages and catalogs from installs.
dpkg --path-include='/usr/share/man/man1/*' --path-include='/usr/share/locale/*' \
  --path-include='/usr/share/doc/tessary/*' -i "$deb" >/dev/null
trap 'dpkg -r tessary >/dev/null 2>&1 || true' EXIT
/usr/bin/kelvo --version | head -1 | grep -qx 'kelvo (tessary) [0-9.]*'
man -w kelvo | grep -qx '/usr/share/man/man1/kelvo\.1\.gz'
man kelvo 2>/dev/null | grep -q '^GIT$' || { echo "the installed kelvo page has no GIT section" >&2; exit 1; }
got=$(cd / && PATH=/usr/bin:/bin LC_ALL=C.UTF-8 LANGUAGE=de kelvo a 2>&1 || true)
want="kelvo: fehlender Operand nach »a«
kelvo: »kelvo --help« liefert weitere Informationen."
[ "$got" = "$want" ] || { printf 'German usage error: got\n%s\n' "$got" >&2; exit 1; }
bash --norc -c '. /usr/share/bash-completion/completions/octra; COMP_WORDS=(octra --b); COMP_CWORD=1
  _tessary_octra; [ "${COMPREPLY[*]}" = --bytes= ]'
dpkg -r tessary >/dev/null
trap - EXIT
for f in /usr/bin/kelvo /usr/share/man/man1/kelvo.1.gz /usr/share/locale/de/LC_MESSAGES/tessary.mo \
  /usr/share/doc/tessary/examples/kelvo-git-diff; do
  [ ! -e "$f" ] || { echo "left after removal: $f" >&2; exit 1; }
done
echo "package check passed: $deb"
