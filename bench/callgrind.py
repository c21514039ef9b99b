"""Instructions that one iteration of a benchmark of quillo_bench executes, counted by callgrind:
the same on a busy machine as on an idle one. Shared by bench/run.py and bench/check.py."""
import os
import subprocess


def instructions(build, benchmark, env, out):
    """Instructions of one iteration of `benchmark` in BUILD's quillo_bench; callgrind's counts
    are written to `out`."""
    subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out,
                    "--toggle-collect=*%s*" % benchmark.split("/")[0],
                    os.path.join(build, "bin", "quillo_bench"), "--benchmark_filter=^%s$" % benchmark,
                    "--benchmark_min_time=0.000001"], capture_output=True, env=env, check=True)
    with open(out) as counts:
        for line in counts:
            if line.startswith(("totals:", "summary:")):
                return int(line.split()[1])
    raise RuntimeError("no callgrind totals for " + benchmark)
