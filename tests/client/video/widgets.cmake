# The styled widgets, split layouts and frame ring of the video library.
find_package(Qt5 5.15 REQUIRED COMPONENTS Test)
lumi_add_test(tst_client_video GUI
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/ring_frames.h
        ${CMAKE_CURRENT_LIST_DIR}/tst_button_images.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tst_frame_ring.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tst_frame_ring_threads.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tst_live_split.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tst_log_limiter.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tst_split_config.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tst_styled_widgets.cpp
    LIBS lumi::client_video lumi::client_resources lumi::test_support Qt5::Test)

# The two-thread ring run again under AddressSanitizer and ThreadSanitizer:
# the ring's own code is built instrumented into each program. A build of
# the whole tree under a sanitizer runs the ring's test in tst_client_video
# already (and one program cannot take both sanitizers).
option(LUMI_SANITIZER_TESTS "Build the frame ring's two-thread test under ASan and TSan" ON)
if(LUMI_SANITIZER_TESTS AND LUMI_SANITIZE STREQUAL "" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    foreach(sanitizer address thread)
        set(name tst_client_video_ring_${sanitizer})
        lumi_add_test(${name}
            SOURCES
                ${CMAKE_CURRENT_LIST_DIR}/tst_frame_ring_threads.cpp
                ${CMAKE_SOURCE_DIR}/src/client/video/FrameRingBuffer.cpp
            LIBS lumi::client_app lumi::client_device)
        target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
        target_compile_options(${name} PRIVATE -fsanitize=${sanitizer} -fno-omit-frame-pointer)
        target_compile_definitions(${name} PRIVATE RING_THREADS_SUITE=FrameRingThreads_${sanitizer})
        target_link_options(${name} PRIVATE -fsanitize=${sanitizer})
        # The tests' precompiled headers are made without a sanitizer.
        set_target_properties(${name} PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
    endforeach()
endif()
