# The commands of the README. Each installs what is missing first.
.PHONY: run test web package
run:
	@tools/run.sh
test:
	@tools/test.sh
# The page: out/web/ holds index.html, corvelin.js and corvelin.wasm.
web:
	@tools/setup.sh && cmake --preset web >/dev/null && cmake --build --preset web
package:
	@tools/package.sh
