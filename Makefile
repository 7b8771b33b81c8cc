# Front door: `make run` sets up and plays, `make test` sets up and tests.
.PHONY: deps run test bench release debug assets package format clean web web-run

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

test: debug web
	@ctest --preset debug
	@bash scripts/web/test.sh

# The game in a phone's browser: WebAssembly + WebGL2, built into build/web/.
web: deps
	@bash scripts/web/build.sh

# Builds the page and serves it with the highscore service on loopback (prints the address).
web-run: web
	@cmake --preset release >/dev/null
	@cmake --build --preset release --target velmora-highscore
	@bash scripts/web/run.sh

bench: release
	@bash scripts/bench.sh

package: release
	@cmake --build --preset release --target package

assets: release
	@bash scripts/assets.sh

format:
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	@rm -rf build
