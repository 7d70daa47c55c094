"""Message catalogs: the German and French catalogs built with the
programs translate usage errors and help texts; listings, scripts and
merged files stay byte for byte what the C locale gives; a missing or
broken catalog falls back to the built-in English texts."""

import os
import re

from harness import Check, Skipped, must_fail

PROGRAMS = ("kelvo", "kelvo3", "merjo", "octra")

USAGE = {
    "de": "%s: fehlender Operand nach »a«\n%s: »%s --help« liefert weitere Informationen.\n",
    "fr": "%s: opérande manquant après « a »\n%s: Essayez « %s --help » pour plus d'informations.\n",
}
HELP_FIRST = {"de": "Aufruf: %s [OPTION]...", "fr": "Usage : %s [OPTION]..."}
HELP_CLOSE = {
    "de": "Fehler bitte melden an: bugs@tessary.example.org\n",
    "fr": "Signalez les anomalies à : bugs@tessary.example.org\n",
}
ENGLISH_USAGE = "%s: missing operand after 'a'\n%s: Try '%s --help' for more information.\n"


def catalog_dir(ctx):
    """The locale directory the programs read, when the build put its
    catalogs there; otherwise the check is skipped."""
    localedir = os.environ.get("TESSARY_TEST_LOCALEDIR", "")
    if os.path.realpath(localedir) != os.path.realpath(
            os.path.join(os.path.dirname(ctx.bindir), "locale")):
        raise Skipped("the programs do not read the catalogs of this build")
    for lang in USAGE:
        path = os.path.join(localedir, lang, "LC_MESSAGES", "tessary.mo")
        assert os.path.isfile(path), path
    return localedir


def env(lang):
    return {"LC_ALL": "C.UTF-8", "LANGUAGE": lang}


def check_usage_errors(ctx):
    if not catalog_dir(ctx):
        return
    for lang, form in USAGE.items():
        for program in PROGRAMS:
            # One operand is too few for kelvo, kelvo3 and merjo; octra, which
            # needs only one, is given none.
            args = [program, "a"] if program != "octra" else [program]
            status, out, err = ctx.run(args, env=env(lang))
            want = form % (program, program, program)
            if program == "octra":
                want = want.replace("»a«", "»octra«").replace("« a »", "« octra »")
            assert (status, out, err.decode()) == (2, b"", want), (lang, program, err.decode())


def option_words(text):
    return set(re.findall(r"(?<![\w-])--?[\w][\w-]*", text))


def check_translated_help(lang, program, english, text):
    assert text.startswith(HELP_FIRST[lang] % program), (lang, program, text)
    assert HELP_CLOSE[lang] in text, (lang, program)
    # Every option is still named as in the English text, every row is
    # translated, and the rows fit in 80 columns.
    assert option_words(text) >= option_words(english) - {"-D/--ifdef"}, \
        (lang, program, option_words(english) - option_words(text))
    for row in english.split("\n"):
        words = re.sub(r"^\s*(-\S+,?\s+)+", "", row).strip()
        if len(words) > 20 and " " in words and not words.startswith("%"):
            assert words not in text, (lang, program, row)
    assert max(len(line) for line in text.split("\n")) < 80, (lang, program)


def check_help(ctx):
    if not catalog_dir(ctx):
        return
    for program in PROGRAMS:
        status, english, _ = ctx.run([program, "--help"])
        assert status == 0
        english = english.decode()
        for lang in USAGE:
            status, out, err = ctx.run([program, "--help"], env=env(lang))
            assert (status, err) == (0, b""), (lang, program, status, err)
            check_translated_help(lang, program, english, out.decode())
            # An English row left in the text fails the check.
            rows = english.split("\n")
            half = "\n".join(out.decode().split("\n")[:6] + rows[6:])
            must_fail(lambda ctx: check_translated_help(lang, program, english, half))(ctx)


FILES = {
    "old": b"one\ntwo\nthree\nfour\n",
    "new": b"one\n2\nthree\nfour\nfive\n",
    "yours": b"one\ntwo\nthree\nFOUR\n",
}

DATA_RUNS = [
    ["kelvo", "old", "new"],
    ["kelvo", "-u", "old", "new"],
    ["kelvo", "-c", "old", "new"],
    ["kelvo", "-e", "old", "new"],
    ["kelvo", "-n", "old", "new"],
    ["kelvo", "-y", "-W", "40", "old", "new"],
    ["kelvo", "-D", "NEW", "old", "new"],
    ["kelvo3", "new", "old", "yours"],
    ["kelvo3", "-m", "new", "old", "yours"],
    ["kelvo3", "-e", "new", "old", "yours"],
    ["kelvo3", "-m", "new", "old", "new"],
    ["merjo", "-w", "40", "old", "new"],
    ["octra", "-l", "old", "yours"],
]


def same_as_c_locale(ctx, args):
    plain = ctx.run(args, env={"LC_ALL": "C.UTF-8"})
    assert plain[0] in (0, 1) and plain[1], (args, plain)
    for lang in USAGE:
        assert ctx.run(args, env=env(lang)) == plain, (lang, args)


def check_data_untranslated(ctx):
    if not catalog_dir(ctx):
        return
    for name, data in FILES.items():
        ctx.write(name, data)
    for args in DATA_RUNS:
        same_as_c_locale(ctx, args)
    # A report line is a message, so the check tells it apart.
    must_fail(lambda ctx: same_as_c_locale(ctx, ["kelvo", "-q", "old", "new"]))(ctx)


def check_fallback(ctx):
    """No catalog, an empty one, a truncated one and one of random bytes:
    the programs print the English texts and behave as usual."""
    localedir = catalog_dir(ctx)
    if not localedir:
        return
    with open(os.path.join(localedir, "de", "LC_MESSAGES", "tessary.mo"), "rb") as f:
        good = f.read()
    broken = {
        "xx_EMPTY": b"",
        "xx_TRUNCATED": good[: len(good) // 3],
        "xx_GARBAGE": bytes((i * 151 + 7) % 256 for i in range(4096)),
        "xx_HEADER_ONLY": good[:28],
    }
    for lang, data in broken.items():
        target = os.path.join(localedir, lang, "LC_MESSAGES")
        os.makedirs(target, exist_ok=True)
        with open(os.path.join(target, "tessary.mo"), "wb") as f:
            f.write(data)
    for lang in list(broken) + ["xx_NONE"]:
        for program in PROGRAMS:
            args = [program, "a"] if program != "octra" else [program, "--bytes=x", "a"]
            status, out, err = ctx.run(args, env=env(lang))
            if program == "octra":
                want = ("octra: invalid --bytes value 'x'\n"
                        "octra: Try 'octra --help' for more information.\n")
            else:
                want = ENGLISH_USAGE % (program, program, program)
            assert (status, out, err.decode()) == (2, b"", want), (lang, program, err)
            status, out, err = ctx.run([program, "--help"], env=env(lang))
            assert status == 0 and out.startswith(b"Usage: %s [OPTION]..." % program.encode()), \
                (lang, program, status, out[:80], err)


CASES = [
    Check("usage-errors", check_usage_errors),
    Check("help", check_help),
    Check("data-untranslated", check_data_untranslated),
    Check("broken-catalog-fallback", check_fallback),
]
