# scripts/wine-env.sh as the doc fragments see it (tests/docs/check_docs.sh):
# they run inside the test run, which has set the machine up, built
# everything and started its Wine environment (WINEPREFIX, DISPLAY and one
# wineserver). A script that sources this file uses that environment as it
# is; preparing, starting or stopping another would end the run's
# wineserver under the other tests.
prepare_and_start_wine_env() { :; }
start_wine_env() { :; }
stop_wine_env() { :; }
