# The recorder's HTTP/JSON API client and the stand-in recorder's API side.
if(TARGET recorder_api)
    lumi_add_test(tst_client_device_slink
        SOURCES
            ${CMAKE_CURRENT_LIST_DIR}/tst_slink_support.h
            ${CMAKE_CURRENT_LIST_DIR}/tst_slink_call.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tst_slink_challenge.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tst_slink_poll.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tst_slink_recorder_api.cpp
        LIBS lumi::client_device lumi::test_support recorder_api)
endif()
# A call on the GUI thread while the user clicks (real X input on Xvfb).
if(TARGET recorder_api)
    lumi_add_test(tst_client_device_slink_gui GUI
        SOURCES
            ${CMAKE_CURRENT_LIST_DIR}/tst_slink_support.h
            ${CMAKE_CURRENT_LIST_DIR}/tst_slink_gui_wait.cpp
        LIBS lumi::client_device lumi::test_support recorder_api Qt5::Widgets)
endif()
