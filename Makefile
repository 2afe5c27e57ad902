# Harvo: the two everyday commands are `make run` and `make test`.
BUILD       ?= build
JOBS        ?= $(shell nproc)
CMAKE_FLAGS ?=
ifeq ($(CI),true)
CMAKE_FLAGS += -DHARVO_WERROR=ON
endif

.PHONY: all deps configure build test run bench format format-check clean

all: build

deps:
	@scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The first run builds only the two programs and what they load, with the
# build's output in a log of its own; `make test` builds everything.
RUN_LOG = $(BUILD)/make-run.log
run: deps
	@mkdir -p $(BUILD)
	@echo "make run: building harvo and harvo-server (the build's output goes to $(RUN_LOG))"
	@{ cmake -S . -B $(BUILD) $(CMAKE_FLAGS) && \
	   cmake --build $(BUILD) -j $(JOBS) --target harvo_programs; } >$(RUN_LOG) 2>&1 || \
	 { tail -n 40 $(RUN_LOG) >&2; echo "make run: the build failed; see $(RUN_LOG)" >&2; exit 1; }
	@scripts/run-demo $(BUILD)

bench: build
	scripts/run-bench $(BUILD)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

format-check:
	git ls-files '*.cpp' '*.h' | xargs -r clang-format --dry-run --Werror

clean:
	rm -rf $(BUILD)
