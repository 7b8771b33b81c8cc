# Front door: `make run` sets up and plays, `make test` sets up and tests.
.PHONY: deps run test bench release debug assets package format clean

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

test: debug
	@ctest --preset debug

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
