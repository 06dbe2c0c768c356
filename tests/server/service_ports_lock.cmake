if(tst_server_TESTS)
    set_tests_properties(${tst_server_TESTS} PROPERTIES RESOURCE_LOCK service_ports)
endif()
