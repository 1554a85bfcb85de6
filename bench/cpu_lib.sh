# What the CPU benchmarks share. Source it.

# cpu_ns PID...: nanoseconds on a CPU so far, all threads of the given
# processes together; a process that is gone counts nothing.
cpu_ns()
{
    local pid
    for pid in "$@"; do
        cat /proc/"$pid"/task/*/schedstat 2>/dev/null
    done | awk '{ sum += $1 } END { printf "%d\n", sum }'
}

# An awk function, median(values, count), to put before an awk program that
# reads one window's figures a line.
# shellcheck disable=SC2034 # used by the scripts that source this file
MEDIAN_AWK='
    function median(values, count,    sorted, i, j, t) {
        for (i = 1; i <= count; ++i) sorted[i] = values[i]
        for (i = 1; i <= count; ++i)
            for (j = i + 1; j <= count; ++j)
                if (sorted[j] < sorted[i]) { t = sorted[i]; sorted[i] = sorted[j]; sorted[j] = t }
        return count % 2 ? sorted[(count + 1) / 2] : (sorted[count / 2] + sorted[count / 2 + 1]) / 2
    }'
