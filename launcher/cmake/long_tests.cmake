# Read by ctest after the discovered tests: the tests that start a program and a JVM many times in a row get
# more time than the others, so a busy machine slows them without failing them.
set_tests_properties(InstanceLaunchCmd.EveryQuickLaunchReportsTheGamesExit PROPERTIES TIMEOUT 300)
