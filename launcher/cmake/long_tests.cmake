# Read by ctest after the discovered tests: the tests that start a program and a JVM many times in a row get
# more time than the others, so a busy machine slows them without failing them.
set_tests_properties(InstanceLaunchCmd.EveryQuickLaunchReportsTheGamesExit PROPERTIES TIMEOUT 300)
# A test program run to a server's start and killed, then waited for while its watchdog ends all it started.
set_tests_properties(KilledTest.ATestKilledMidRunLeavesNoProcessNorFolderBehind PROPERTIES TIMEOUT 300)
