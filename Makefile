# Front door: `make run` sets up and plays, `make test` sets up and tests (both builds).
.PHONY: deps run test test-debug test-release determinism-update bench release debug assets package format clean

deps:
	@bash scripts/deps.sh

release: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release

debug: deps
	@cmake --preset debug >/dev/null
	@cmake --build --preset debug

run: release
	@bash scripts/run.sh

# Every test in both builds: the sanitizer build catches memory and undefined-behaviour faults,
# the optimised one what only shows at speed or with the optimiser's freedom.
test: test-debug test-release

test-debug: debug
	@ctest --preset debug

test-release: release
	@ctest --preset release

# Records the seeded reference run again after a deliberate change of gameplay, with the reason:
#   make determinism-update WHY="obstacles come one position sooner"
determinism-update: release
	@test -n "$(WHY)" || { echo 'say why the gameplay changed: make determinism-update WHY="..."'; exit 2; }
	@VELMORA_UPDATE_DETERMINISM="$(WHY)" ctest --preset release -R '^Determinism.TheReferenceRunPlaysAsRecorded$$' --output-on-failure

bench: release
	@bash scripts/bench.sh

package: release
	@cmake --build --preset release --target package

# `make assets FORCE=1` regenerates files edited by hand too.
assets: release
	@FORCE=$(FORCE) bash scripts/assets.sh

format:
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	@rm -rf build
