# The template and the translations, run as a script (cmake -P):
#   -DMODE=refresh  extract the messages of lib/ and src/ into tessary.pot
#                   (rewritten only when a message, comment or file list
#                   changed) and merge it into every LL.po of LINGUAS
#   -DMODE=check    fail when tessary.pot differs from what the sources give
#   -DMODE=complete -DLANG=LL  fail unless LL.po passes msgfmt --check and
#                   every message is translated (none fuzzy)
# with -DSOURCE_DIR=<top of the tree> -DWORK_DIR=<scratch directory>
# -DXGETTEXT=... -DMSGMERGE=... -DMSGFMT=... -DMSGCMP=... -DVERSION=...
# The references name files only, so moving code within a file leaves the
# template unchanged.
set(po ${SOURCE_DIR}/po)
set(pot ${po}/tessary.pot)

function(extract out)
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/lib/*.cc ${SOURCE_DIR}/lib/*.h
       ${SOURCE_DIR}/src/*.cc ${SOURCE_DIR}/src/*.h)
  list(SORT sources)
  execute_process(
    COMMAND ${XGETTEXT} --language=C++ --from-code=UTF-8 --keyword=_ --keyword=N_
            --add-comments=TRANSLATORS: --add-location=file --package-name=tessary
            --package-version=${VERSION} --msgid-bugs-address=bugs@tessary.example.org
            "--copyright-holder=the tessary authors" --directory=${SOURCE_DIR} --output=${out}
            ${sources}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "xgettext failed")
  endif()
  file(READ ${out} text)
  string(REPLACE "# SOME DESCRIPTIVE TITLE." "# Messages of the tessary programs." text "${text}")
  string(REPLACE "YEAR the tessary authors" "the tessary authors" text "${text}")
  string(REPLACE "same license as the tessary package." "same licence as tessary (MIT)." text "${text}")
  file(WRITE ${out} "${text}")
endfunction()

# The template without its creation date, which changes on every run.
function(dateless file var)
  file(READ ${file} text)
  string(REGEX REPLACE "\"POT-Creation-Date: [^\"]*\"\n" "" text "${text}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

if(MODE STREQUAL "refresh" OR MODE STREQUAL "check")
  file(MAKE_DIRECTORY ${WORK_DIR})
  extract(${WORK_DIR}/tessary.pot)
  dateless(${WORK_DIR}/tessary.pot fresh)
  set(old "")
  if(EXISTS ${pot})
    dateless(${pot} old)
  endif()
  if(MODE STREQUAL "check")
    if(NOT fresh STREQUAL old)
      message(FATAL_ERROR "po/tessary.pot is out of date with the sources; refresh it with\n"
              "  cmake --build <build dir> --target pot\n"
              "then translate the new messages in po/*.po (msgfmt --statistics counts them)")
    endif()
    return()
  endif()
  if(NOT fresh STREQUAL old)
    execute_process(COMMAND ${CMAKE_COMMAND} -E copy ${WORK_DIR}/tessary.pot ${pot})
    message(STATUS "po/tessary.pot refreshed")
  endif()
  file(STRINGS ${po}/LINGUAS langs)
  string(REPLACE " " ";" langs "${langs}")
  foreach(lang ${langs})
    execute_process(COMMAND ${MSGMERGE} --quiet --update --backup=none --add-location=file
                            ${po}/${lang}.po ${pot} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "msgmerge failed on po/${lang}.po")
    endif()
  endforeach()
elseif(MODE STREQUAL "complete")
  execute_process(COMMAND ${MSGFMT} --check --statistics -o /dev/null ${po}/${LANG}.po
                  RESULT_VARIABLE status ERROR_VARIABLE report)
  if(NOT status EQUAL 0 OR report MATCHES "fuzzy|untranslated")
    message(FATAL_ERROR "po/${LANG}.po is not complete: ${report}")
  endif()
  # Every message of the template is there and translated.
  execute_process(COMMAND ${MSGCMP} ${po}/${LANG}.po ${pot} RESULT_VARIABLE status ERROR_VARIABLE report)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "po/${LANG}.po lacks messages of the template: ${report}\n"
            "merge it with: cmake --build <build dir> --target pot")
  endif()
else()
  message(FATAL_ERROR "unknown MODE '${MODE}'")
endif()
