#!/usr/bin/python3
"""Draws the benchmarks' own output as pictures (PNG), for benchmarks/README.md.

usage: plot_benchmarks.py codec CODEC_JSON OUT_DIR   (tea.png and base64.png)
       plot_benchmarks.py jni JNI_JSON OUT_DIR       (jni.png)

CODEC_JSON is what codec_bench writes with --benchmark_out_format=json (the
medians of its repetitions, CPU time); JNI_JSON what bench.JniBench writes
with -Dbench.json (every round's nanoseconds per call). scripts/bench.sh runs
both and this script after each. Throughput is bytes of data (the plain text,
or what Base64 encodes or decodes to) per second of CPU time.
"""
import json
import os
import statistics
import sys

import matplotlib

matplotlib.use("Agg")  # no display: files only
import matplotlib.pyplot as plt  # noqa: E402

SECONDS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
PEER_STYLE = dict(color="tab:red", linestyle="--", linewidth=2.2, marker="s")
LIBRARY_STYLE = dict(color="black", linewidth=2.6, marker="o")
FORM_COLOURS = {"avx512": "tab:purple", "avx2": "tab:blue", "interleaved": "tab:green",
                "plain": "tab:olive", "short": "tab:brown", "neon": "tab:cyan"}


def size_label(size):
    for unit, factor in (("MiB", 1 << 20), ("KiB", 1 << 10)):
        if size >= factor and size % factor == 0:
            return f"{size // factor} {unit}"
    return f"{size} B"


def read_codec(path):
    """{family: {candidate: {size: bytes per second}}}, and the run's context."""
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    series = {}
    for run in data["benchmarks"]:
        if run.get("error_occurred"):
            continue
        if run.get("run_type") == "aggregate" and run.get("aggregate_name") != "median":
            continue
        # A family whose repetitions are its own is named with a last "/repeats:N".
        parts = [part for part in run["run_name"].split("/") if not part.startswith("repeats:")]
        if len(parts) != 3:
            continue  # not a sized family (hex_comma_parse)
        family, candidate, size = parts[0], parts[1], int(parts[2])
        seconds = run["cpu_time"] * SECONDS[run["time_unit"]]
        series.setdefault(family, {}).setdefault(candidate, {})[size] = size / seconds
    return series, data.get("context", {})


def draw_line(ax, points, label, **style):
    sizes = sorted(points)
    ax.plot(sizes, [points[s] / 1e9 for s in sizes], label=label, **style)


def throughput_axes(ax, title, sizes):
    """A tick at each size run; a label where it does not crowd the last."""
    ax.set_title(title)
    ax.set_xscale("log", base=2)
    ax.set_yscale("log")
    ax.set_xticks(sizes)
    labels, last = [], None
    for size in sizes:
        crowded = last is not None and size < 4 * last
        labels.append("" if crowded else size_label(size))
        last = last if crowded else size
    ax.set_xticklabels(labels)
    ax.set_xlabel("input size")
    ax.set_ylabel("GB/s of data, CPU time")
    ax.grid(True, which="major", alpha=0.3)


def subtitle(context, what):
    when = context.get("date", "")[:10]
    cpus = context.get("num_cpus", "?")
    mhz = context.get("mhz_per_cpu", "?")
    return f"{what}: medians of codec_bench's repetitions, {when}, {cpus} CPUs at {mhz} MHz"


def figure_pair(series, context, panels, peer, peer_name, into_label, what, out):
    """Two panels, each the library's exported function (and, with
    into_label, its work into a caller's buffer), each form of its table
    alone, and the peer: throughput against input size."""
    fig, axes = plt.subplots(1, 2, figsize=(13, 6))
    for ax, (title, family, form_family) in zip(axes, panels):
        runs = series.get(family, {})
        forms = series.get(form_family, {})
        lines = [(runs, "ours", "library: the exported function (with its malloc)", LIBRARY_STYLE)]
        if into_label:
            lines.append((runs, "ours_into", into_label, dict(color="dimgray", linewidth=1.8, marker="D")))
        lines += [(forms, form, f"form {form} alone",
                   dict(color=FORM_COLOURS.get(form), linewidth=1.2, marker=".", alpha=0.9))
                  for form in sorted(forms)]
        lines.append((runs, peer, peer_name, PEER_STYLE))
        sizes = set()
        for source, candidate, label, style in lines:
            points = source.get(candidate)
            if points:
                draw_line(ax, points, label, **style)
                sizes |= set(points)
        if not runs or not sizes:
            raise SystemExit(f"plot_benchmarks.py: no {family} figures in the codec output")
        throughput_axes(ax, title, sorted(sizes))
    fig.suptitle(subtitle(context, what))
    handles, labels = axes[0].get_legend_handles_labels()
    fig.legend(handles, labels, loc="lower center", ncol=4, fontsize=9, frameon=False)
    fig.tight_layout(rect=(0, 0.1, 1, 1))
    fig.savefig(out, dpi=90)
    plt.close(fig)


def plot_codec(path, out_dir):
    series, context = read_codec(path)
    figure_pair(series, context,
                [("TEA encrypt", "tea_encrypt", "tea_encipher_form"),
                 ("TEA decrypt", "tea_decrypt", "tea_decipher_form")],
                "cryptopp", "Crypto++ ECB_Mode<TEA>", None, "TEA-ECB", os.path.join(out_dir, "tea.png"))
    figure_pair(series, context,
                [("Base64 encode", "base64_encode", "base64_encode_form"),
                 ("Base64 decode", "base64_decode", "base64_decode_form")],
                "openssl", "OpenSSL EVP_EncodeBlock / EVP_DecodeBlock", "library into a buffer (no malloc)",
                "Base64", os.path.join(out_dir, "base64.png"))


def plot_jni(path, out_dir):
    """Each native method's nanoseconds per call, every round, beside its
    floor (the same JNI calls, no codec work) and the pure-Java equivalent."""
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    methods = list(data["ns_per_call"])
    impls = ["library", "floor", "pure Java"]
    colours = {"library": "black", "floor": "tab:orange", "pure Java": "tab:green"}
    fig, ax = plt.subplots(figsize=(10, 5.2))
    width = 0.26
    for i, impl in enumerate(impls):
        positions = [m + (i - 1) * width for m in range(len(methods))]
        rounds = [data["ns_per_call"][method][impl] for method in methods]
        box = ax.boxplot(rounds, positions=positions, widths=width * 0.85, patch_artist=True,
                         medianprops=dict(color="white" if impl == "library" else "black"))
        for patch in box["boxes"]:
            patch.set_facecolor(colours[impl])
        ax.plot([], [], color=colours[impl], linewidth=8, label=impl)
    labels = []
    for method in methods:
        per_round = data["ns_per_call"][method]
        # The median of the per-round ratios, as JniBench's table gives it.
        ratio = statistics.median(lib / floor for lib, floor in zip(per_round["library"], per_round["floor"]))
        labels.append(f"{method}\nlibrary / floor {ratio:.2f}")
    ax.set_xticks(range(len(methods)))
    ax.set_xticklabels(labels)
    ax.set_xlim(-0.6, len(methods) - 0.4)
    ax.set_ylim(bottom=0)
    ax.set_ylabel("ns per call")
    ax.grid(True, axis="y", alpha=0.3)
    ax.legend(loc="lower right")
    ax.set_title(f"JNI: ns per call in {data['rounds']} rounds of {data['calls']:,} calls\n"
                 "boxes: the middle half of the rounds, whiskers: up to 1.5 boxes beyond, "
                 "circles: rounds further out", fontsize=10)
    fig.tight_layout()
    fig.savefig(os.path.join(out_dir, "jni.png"), dpi=90)
    plt.close(fig)


def main(argv):
    if len(argv) != 4 or argv[1] not in ("codec", "jni"):
        sys.stderr.write(__doc__)
        return 2
    os.makedirs(argv[3], exist_ok=True)
    (plot_codec if argv[1] == "codec" else plot_jni)(argv[2], argv[3])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
