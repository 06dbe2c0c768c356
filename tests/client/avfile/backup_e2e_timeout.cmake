# Each export plays its range in real time and waits 10 s past every channel.
if(tst_client_avfile_backup_e2e_TESTS)
    set_tests_properties(${tst_client_avfile_backup_e2e_TESTS} PROPERTIES TIMEOUT 300)
endif()
