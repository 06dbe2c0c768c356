# The system calls of the stream client's receive path, counted by wrappers
# of the socket functions: a program of its own, so the wrappers touch no
# other test. Its wrappers of malloc, recv, poll and the rest would stand in
# front of a sanitizer's own, which then sees nothing of those calls and
# crashes at start: a sanitizer build leaves the program out.
if(LUMI_SANITIZE STREQUAL "")
    lumi_add_test(tst_client_device_receive_calls
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_flink_receive_calls.cpp
        LIBS lumi::client_device lumi::test_support ${CMAKE_DL_LIBS})
endif()
