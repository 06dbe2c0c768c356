# The live view over the stand-in recorder, on the offscreen platform with the
# real playback SDK.
lumi_add_test(tst_client_video_live GUI
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/live_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/live_fixture.h
        ${CMAKE_CURRENT_LIST_DIR}/tst_live_faults.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tst_live_recorder.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tst_live_widget.cpp
    LIBS lumi::client_video lumi::client_resources recorder_stream Qt5::Test)

# Against the stand-in's API side as well.
if(TARGET recorder_api)
    target_sources(tst_client_video_live PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tst_live_api.cpp)
    target_link_libraries(tst_client_video_live PRIVATE recorder_api)
endif()
