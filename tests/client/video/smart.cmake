# Tests of the analytics overlay: decoding of crafted and stand-in frames,
# and their drawing on a tile's paint layer.
lumi_add_test(tst_client_video_smart GUI
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/smart_frame_builder.h
        ${CMAKE_CURRENT_LIST_DIR}/tst_smart_decoder.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tst_smart_live.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tst_smart_parse.cpp
    LIBS lumi::client_video recorder_stream lumi::test_support)

# A libFuzzer target of the analytics decoder, painting included (clang only;
# scripts/fuzz-smart.sh builds it and runs it on the stand-in's frames).
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(overlay_src ${CMAKE_SOURCE_DIR}/src/client/overlay)
    set(smart_src ${CMAKE_SOURCE_DIR}/src/client/analytics)
    add_executable(fuzz_smart_decoder
        ${CMAKE_CURRENT_LIST_DIR}/fuzz_smart_decoder.cpp
        ${overlay_src}/PaintController.cpp ${overlay_src}/PaintController_Add.cpp
        ${overlay_src}/PaintController.h
        ${overlay_src}/PaintUnit.cpp ${overlay_src}/WndBorder.cpp ${overlay_src}/WndIconWidget.cpp
        ${overlay_src}/WndLine.cpp ${overlay_src}/WndMsg.cpp
        ${smart_src}/SmartDecoder.cpp ${smart_src}/SmartDecoder_Texts.cpp ${smart_src}/SmartDecoder.h
        ${overlay_src}/default_label_font_size.cpp ${overlay_src}/paint_style.cpp
        ${overlay_src}/pen_cache.cpp ${overlay_src}/ratio_line.cpp ${overlay_src}/ratio_point.cpp
        ${overlay_src}/ratio_rect.cpp ${overlay_src}/ratio_value.cpp
        ${smart_src}/smart_parse_binary.cpp ${smart_src}/smart_parse_json.cpp)
    set(fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
    target_compile_options(fuzz_smart_decoder PRIVATE ${fuzz_flags} -fno-omit-frame-pointer)
    target_link_options(fuzz_smart_decoder PRIVATE ${fuzz_flags})
    target_include_directories(fuzz_smart_decoder PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(fuzz_smart_decoder PRIVATE Qt5::Widgets)
    set_target_properties(fuzz_smart_decoder PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/fuzz_smart_decoder)

    add_executable(smart_fuzz_seeds
        ${CMAKE_CURRENT_LIST_DIR}/smart_fuzz_seeds.cpp
        ${CMAKE_SOURCE_DIR}/tools/recorder/recorder_smart.cpp)
    target_include_directories(smart_fuzz_seeds PRIVATE ${CMAKE_SOURCE_DIR}/tools/recorder
        ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(smart_fuzz_seeds PRIVATE Qt5::Core)
    set_target_properties(smart_fuzz_seeds PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/fuzz_smart_decoder)
endif()
