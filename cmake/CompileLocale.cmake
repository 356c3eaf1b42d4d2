# Compiles one locale from the sources of Debian's "locales" package into a folder of the build,
# where the tests point glibc at it (LOCPATH): no root is needed, and the system's own locales stay
# as they are.
#   cmake -DLOCALEDEF=<localedef> -DSOURCE=de_DE -DCHARMAP=UTF-8 -DOUTPUT=<folder> -P CompileLocale.cmake
#
# localedef ends with 1 for mere warnings while it still writes the locale, so what counts is
# whether every category the tests switch to is there.
set(categories LC_CTYPE LC_NUMERIC LC_TIME LC_COLLATE LC_MONETARY LC_MESSAGES LC_PAPER LC_NAME
    LC_ADDRESS LC_TELEPHONE LC_MEASUREMENT LC_IDENTIFICATION)

file(REMOVE_RECURSE "${OUTPUT}")
get_filename_component(parent "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${parent}")
execute_process(
    COMMAND "${LOCALEDEF}" -i "${SOURCE}" -f "${CHARMAP}" "${OUTPUT}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE messages
    ERROR_VARIABLE messages)

foreach(category IN LISTS categories)
    if(NOT EXISTS "${OUTPUT}/${category}")
        file(REMOVE_RECURSE "${OUTPUT}")
        message(FATAL_ERROR
            "localedef could not compile the ${SOURCE}.${CHARMAP} locale (exit ${result}). Its "
            "sources come with the Debian package \"locales\", which "
            "scripts/install-dependencies.sh installs.\n${messages}")
    endif()
endforeach()
