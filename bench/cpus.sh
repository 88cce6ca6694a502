# Shell functions of the benchmarks for the CPUs they may use: only those
# of the caller's affinity (taskset -c ... make bench keeps to them).

# The CPUs this shell may run on, one number a line.
allowed_cpus() {
    taskset -cp $$ | sed 's/.*: *//' | tr ',' '\n' |
        awk -F- '{ if (NF == 2) for (i = $1; i <= $2; ++i) print i; else if ($1 != "") print $1 }'
}

# The same as a list for taskset -c.
allowed_cpu_list() {
    allowed_cpus | paste -sd, -
}

# The CPU the pinned rows share: BENCH_CPU, else the second allowed CPU
# (CPU 1 when all are allowed; the only one when there is one).
pinned_cpu() {
    if [ -n "${BENCH_CPU:-}" ]; then
        echo "$BENCH_CPU"
    else
        allowed_cpus | awk 'NR <= 2 { cpu = $1 } END { print cpu }'
    fi
}
