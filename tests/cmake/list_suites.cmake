cmake_minimum_required(VERSION 3.16)

# Run after a test program is built: asks it for its tests and writes the CTest
# file that registers them, one entry per suite (a process start per table row
# would cost more than most rows), or one per case where each case is heavy.
#
# In: TEST_EXECUTABLE, TEST_WORKING_DIR, TEST_TARGET, CTEST_FILE, PER_CASE,
#     TEST_SUFFIX, TEST_LAUNCHER (list), TEST_EXTRA_ARGS (list),
#     TEST_LABELS (list), TEST_PROPERTIES (list), TEST_REAL_TIME_SUITES (list),
#     TEST_PER_CASE_SUITES (list), TEST_RERUN_SUITES (list), DISCOVERY_TIMEOUT.

execute_process(
    COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${TEST_WORKING_DIR}"
    TIMEOUT ${DISCOVERY_TIMEOUT}
    OUTPUT_VARIABLE output
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${output}")
endif()

# Names become CMake bracket arguments; no test name holds "]==]".
function(quoted out value)
    set(${out} "[==[${value}]==]" PARENT_SCOPE)
endfunction()

set(launcher "")
foreach(arg IN LISTS TEST_LAUNCHER)
    quoted(q "${arg}")
    string(APPEND launcher " ${q}")
endforeach()
set(extra "")
foreach(arg IN LISTS TEST_EXTRA_ARGS)
    quoted(q "${arg}")
    string(APPEND extra " ${q}")
endforeach()
set(properties "")
foreach(arg IN LISTS TEST_PROPERTIES)
    quoted(q "${arg}")
    string(APPEND properties " ${q}")
endforeach()
quoted(exe "${TEST_EXECUTABLE}")
quoted(workdir "${TEST_WORKING_DIR}")
quoted(labels "${TEST_LABELS}")

set(script "")
set(names "")
function(add_entry name filter)
    quoted(qname "${name}")
    quoted(qfilter "--gtest_filter=${filter}")
    set(cores "")
    # scripts/test.sh runs two tests per core: four slots are two cores.
    if(suite IN_LIST TEST_REAL_TIME_SUITES)
        set(cores " PROCESSORS 4")
    endif()
    set(entry_labels "${labels}")
    if(suite IN_LIST TEST_RERUN_SUITES)
        quoted(entry_labels "${TEST_LABELS};rerun_once")
    endif()
    string(APPEND script "add_test(${qname}${launcher} ${exe} ${qfilter}${extra})\n")
    string(APPEND script "set_tests_properties(${qname} PROPERTIES WORKING_DIRECTORY ${workdir}"
                         " LABELS ${entry_labels}${cores}${properties})\n")
    list(APPEND names "${name}")
    set(script "${script}" PARENT_SCOPE)
    set(names "${names}" PARENT_SCOPE)
endfunction()

# The listing: a suite line ("Suite." or "Prefix/Suite/0.  # TypeParam = T")
# followed by its cases indented by two spaces ("Case" or "Row/3  # GetParam() = ...").
string(REPLACE ";" "\\;" output "${output}")
string(REPLACE "\n" ";" lines "${output}")
set(suite "")
set(suite_cases 0)
macro(end_suite)
    if(NOT suite STREQUAL "" AND suite_cases GREATER 0 AND NOT case_entries)
        add_entry("${suite}${TEST_SUFFIX}" "${suite}.*")
    endif()
endmacro()
foreach(line IN LISTS lines)
    if(line MATCHES "^  ")
        string(REGEX REPLACE " +#.*" "" test "${line}")
        string(STRIP "${test}" test)
        if(suite MATCHES "^DISABLED_" OR test MATCHES "^DISABLED_")
            continue()
        endif()
        math(EXPR suite_cases "${suite_cases} + 1")
        if(case_entries)
            add_entry("${suite}.${test}${TEST_SUFFIX}" "${suite}.${test}")
        endif()
    elseif(line MATCHES "^[^ ].*\\.")
        end_suite()
        string(REGEX REPLACE "\\.( *#.*)?$" "" suite "${line}")
        set(suite_cases 0)
        set(case_entries ${PER_CASE})
        if(suite IN_LIST TEST_PER_CASE_SUITES)
            set(case_entries TRUE)
        endif()
    endif()
endforeach()
end_suite()

# The names, for files included after this one (locks, time-outs).
set(list_text "")
foreach(n IN LISTS names)
    quoted(q "${n}")
    string(APPEND list_text " ${q}")
endforeach()
string(APPEND script "set(${TEST_TARGET}_TESTS${list_text})\n")
file(WRITE "${CTEST_FILE}" "${script}")
