#!/usr/bin/env python3
"""Levers for the beat's level (the octave), weighed on the onset stage's band means.

Reads what ringbeat_tempo_bands wrote, rebuilds the tempogram's whole-file choice (onset flux,
3 s detrend, autocorrelation, prior and half-bar / bar support; the count that matches the
estimator's is printed first), and prints Acc1 per set for:
  - the estimator's answer (the tempogram's choice moved by the high bands' pulse), and that
    rule's grid (floor, most and fewest pulses per beat), sorted by the sets of the first
    --tune-on;
  - the onset signal of the percussive part (median-filter harmonic / percussive separation);
  - other priors;
  - a move to the double or half of the choice, decided by a logistic fit on features of both
    (kick, mid and hat bands' autocorrelation at their beat and two beats, their kick-to-mid
    cross-correlation at one beat, the full band's, the percussive part's support, a pulse
    train's best phase, a dynamic-programme beat track's mean onset), the features chosen
    greedily on the sets named in --tune-on, the others held out;
  - of the files above confidence 0.8, how often the bands that name an octave of the choice
    are right.
Needs python3-numpy and python3-scipy.
Usage: bench/tempo/octave_levers.py DUMP_DIR [--tune-on SET,SET] ...
"""
import argparse
import glob
import os

import numpy as np
from scipy.ndimage import median_filter

FRAME = 0.01
SETS = ['own-generator', 'foreign-generator', 'pingus-modules', 'debian-ogg']
CANDIDATES = 40.0 * 1.001 ** np.arange(0, 1800)
CANDIDATES = CANDIDATES[CANDIDATES <= 240.0]
BAND_HZ = None


def band_edges_hz(count):
    starts = [3]
    edge = 3.0
    while True:
        edge *= 2 ** (1 / 6)
        if edge > 1500:
            break
        if round(edge) > starts[-1]:
            starts.append(int(round(edge)))
    return np.array(starts[:count]) * 22050.0 / 2048.0


def load(dump):
    tracks = []
    for index in range(len(glob.glob(os.path.join(dump, '*.bin')))):
        with open(os.path.join(dump, '%d.bin' % index), 'rb') as f:
            head = np.frombuffer(f.read(48), dtype='<f8')
            n, bands = int(head[0]), int(head[1])
            times = np.frombuffer(f.read(8 * n), dtype='<f8')
            means = np.frombuffer(f.read(4 * n * bands), dtype='<f4').reshape(n, bands).astype(float)
        fields = open(os.path.join(dump, '%d.txt' % index)).read().split()
        tracks.append(dict(ref=float(fields[1]), set=fields[2] if len(fields) > 2 else 'real',
                           tool=head[3], confidence=head[4], answer=head[5], times=times, means=means))
    return tracks


def frames_of(times, flux):
    # The flux of the step to each spectrum spread evenly over that step, read in 10 ms frames.
    edges = np.arange(1, int(np.floor(times[-1] / FRAME)) + 1) * FRAME
    cumulative = np.interp(edges, times, np.concatenate([[0.0], np.cumsum(flux[1:])]))
    return np.diff(np.concatenate([[0.0], cumulative]))


def detrend(x, half=150):
    sums = np.concatenate([[0.0], np.cumsum(x)])
    k = np.arange(half + 1, len(x) + 1)
    low = np.maximum(0, k - (2 * half + 1))
    return x[k - 1 - half] - (sums[k] - sums[low]) / (k - low)


def onset(track, means, low_hz=0.0, high_hz=1e9):
    keep = (BAND_HZ >= low_hz) & (BAND_HZ < high_hz)
    rises = np.maximum(0.0, np.diff(np.log1p(1000.0 * means[:, keep]), axis=0)).sum(1)
    return detrend(frames_of(track['times'], np.concatenate([[0.0], rises])))


def autocorrelation(x, lags=600):
    spectrum = np.fft.rfft(x, 2 * len(x))
    return np.fft.irfft(spectrum * np.conj(spectrum))[:lags + 1]


def cross(a, b, lags=600):
    c = np.fft.irfft(np.conj(np.fft.rfft(a, 2 * len(a))) * np.fft.rfft(b, 2 * len(a)))
    return c[:lags + 1], np.concatenate([[c[0]], c[::-1][:lags]])


def at(ac, lag):
    lag = np.asarray(lag, dtype=float)
    low = np.floor(lag).astype(int)
    inside = low + 1 < len(ac)
    low = np.where(inside, low, 0)
    fraction = lag - low
    return np.where(inside, (1 - fraction) * ac[low] + fraction * ac[np.minimum(low + 1, len(ac) - 1)], 0.0)


def prior(bpm, centre=140.0, octaves=1.4):
    return np.exp(-0.5 * (np.log2(bpm / centre) / octaves) ** 2)


def support(ac, bpm):
    lag = 6000.0 / bpm
    return at(ac, lag) + 0.25 * at(ac, 2 * lag) + at(ac, 4 * lag)


def choose(ac, centre=140.0, octaves=1.4):
    return CANDIDATES[np.argmax(prior(CANDIDATES, centre, octaves) * support(ac, CANDIDATES))]


def right(bpm, ref, ratio=1.0):
    return abs(bpm - ratio * ref) <= 0.04 * ratio * ref


def high_pulse(ac, floor, shortest=5):
    # The first peak of the high bands' autocorrelation over its energy above floor, in frames.
    a = ac / ac[0] if ac[0] > 0 else ac * 0
    for lag in range(shortest, min(80, len(a) - 1)):
        if a[lag] > a[lag - 1] and a[lag] >= a[lag + 1] and a[lag] > floor:
            return lag
    return None


def moved_by_high_pulse(track, floor, most, fewest):
    bpm = track['chosen']
    lag = high_pulse(track['ach'], floor)
    if lag is None:
        return bpm
    per_beat = 6000.0 / bpm / lag
    if per_beat >= most and 2 * bpm <= 240:
        return 2 * bpm
    if per_beat <= fewest and bpm / 2 >= 40:
        return bpm / 2
    return bpm


def pulse_and_track(o, period):
    # A pulse train's best phase (beats and half-way points at half weight), and a dynamic
    # programme's beat track (log-ratio penalty on each step), each as a mean onset at its beats.
    n = len(o)
    grid = np.arange(n)
    best = 0.0
    for phase in range(int(np.ceil(period))):
        beats = np.arange(phase, n - 1, period)
        halves = beats + period / 2
        halves = halves[halves < n - 1]
        best = max(best, np.interp(beats, grid, o).mean() + 0.5 * np.interp(halves, grid, o).mean())
    low, high = int(round(period / 2)), int(round(2 * period))
    steps = np.arange(low, high + 1)
    penalty = -100.0 * np.log(steps / period) ** 2
    score = o.copy()
    back = np.full(n, -1)
    for t in range(low, n):
        usable = steps[steps <= t]
        options = penalty[:len(usable)] + score[t - usable]
        k = int(np.argmax(options))
        score[t] += options[k]
        back[t] = t - usable[k]
    t = int(np.argmax(score[-int(period):])) + n - int(period)
    beats = []
    while t >= 0:
        beats.append(t)
        t = back[t]
    return best, o[np.array(beats)].mean()


def features(track, bpm):
    period = 6000.0 / bpm
    norm = lambda ac: ac / ac[0] if ac[0] > 0 else ac * 0
    energy = np.sqrt(track['acl'][0] * track['acm'][0]) + 1e-12
    f = dict(
        kick_mid_one=(at(track['xp'], period) + at(track['xn'], period)) / 2 / energy,
        kick_one=at(norm(track['acl']), period), kick_two=at(norm(track['acl']), 2 * period),
        mid_one=at(norm(track['acm']), period), mid_two=at(norm(track['acm']), 2 * period),
        hat_one=at(norm(track['ach']), period), hat_half=at(norm(track['ach']), period / 2),
        all_one=at(norm(track['ac']), period), all_half=at(norm(track['ac']), period / 2),
        support=support(norm(track['ac']), bpm) / 2.25,
        percussive_support=support(norm(track['acp']), bpm) / 2.25)
    f['pulse'], f['track'] = track['pulses'][round(bpm, 3)]
    return f


def pair_vector(track, bpm, other, names):
    fb, fo = features(track, bpm), features(track, other)
    row = {}
    for key in fb:
        row['moved_' + key] = fo[key] - fb[key]
        row['chosen_' + key] = fb[key]
    row['up'] = np.log2(other / bpm)
    row['slow_up'] = np.log2(bpm / 120.0) * row['up']
    return np.array([row[n] for n in names]) if names else row


def fit(x, y, l2=1.0, steps=1500):
    mean, spread = x.mean(0), x.std(0) + 1e-9
    z = (x - mean) / spread
    w, c = np.zeros(z.shape[1]), 0.0
    for _ in range(steps):
        p = 1 / (1 + np.exp(-(z @ w + c)))
        w -= 0.5 * (z.T @ (p - y) / len(y) + l2 * w / len(y))
        c -= 0.5 * np.mean(p - y)
    return lambda v: 1 / (1 + np.exp(-(((v - mean) / spread) @ w + c)))


def report(tracks, answers, label):
    cells = []
    for s in SETS:
        mine = [(t, a) for t, a in zip(tracks, answers) if t['set'] == s]
        if mine:
            cells.append('%s %5.1f' % (s, 100 * np.mean([right(a, t['ref']) for t, a in mine])))
    print('%-58s %s' % (label, ' | '.join(cells)))


def main():
    global BAND_HZ
    parser = argparse.ArgumentParser()
    parser.add_argument('dump')
    parser.add_argument('--tune-on', action='append', default=None,
                        help='sets a decision is fitted on (repeatable: one fit each)')
    args = parser.parse_args()
    splits = [s.split(',') for s in (args.tune_on or ['own-generator,foreign-generator', 'own-generator,debian-ogg'])]
    tracks = [t for t in load(args.dump) if t['ref'] > 0]
    BAND_HZ = band_edges_hz(tracks[0]['means'].shape[1])
    for t in tracks:
        means = t['means']
        t['ac'] = autocorrelation(onset(t, means))
        harmonic = median_filter(means, size=(17, 1), mode='nearest')
        percussive = median_filter(means, size=(1, 7), mode='nearest')
        t['acp'] = autocorrelation(onset(t, means * percussive ** 2 / (percussive ** 2 + harmonic ** 2 + 1e-20)))
        low, mid, high = onset(t, means, 0, 150), onset(t, means, 150, 3000), onset(t, means, 3000)
        t['acl'], t['acm'], t['ach'] = autocorrelation(low), autocorrelation(mid), autocorrelation(high)
        t['xp'], t['xn'] = cross(low, mid)
        t['chosen'] = choose(t['ac'])
        positive = np.maximum(detrend(frames_of(t['times'], np.concatenate(
            [[0.0], np.maximum(0.0, np.diff(np.log1p(1000.0 * means), axis=0)).sum(1)]))), 0)
        positive /= positive.std() + 1e-12
        t['pulses'] = {round(b, 3): pulse_and_track(positive, 6000.0 / b)
                       for b in (t['chosen'], 2 * t['chosen'], t['chosen'] / 2) if 40 <= b <= 240}
        del t['means']
    same = sum(abs(t['chosen'] - t['tool']) < 0.15 for t in tracks)
    print('rebuilt choice equal to the tempogram\'s (0.15 BPM) on %d of %d files' % (same, len(tracks)))
    report(tracks, [t['chosen'] for t in tracks], 'the tempogram\'s choice')
    report(tracks, [t['answer'] for t in tracks], 'the estimator\'s answer')
    grid = []
    for floor in (0.01, 0.03, 0.05, 0.1):
        for most in (2 ** 2.25, 2 ** 2.5, 2 ** 2.75, 2 ** 3, 1e9):
            for fewest in (0.0, 2 ** -0.75, 2 ** -0.25):
                answers = [moved_by_high_pulse(t, floor, most, fewest) for t in tracks]
                tuned = np.mean([right(a, t['ref']) for t, a in zip(tracks, answers) if t['set'] in splits[0]])
                grid.append((tuned, -floor, -most, fewest, answers))
    grid.sort(key=lambda g: g[:4], reverse=True)
    for tuned, floor, most, fewest, answers in grid[:8]:
        report(tracks, answers, 'high pulse: floor %.2f, most %.2f, fewest %.2f' % (-floor, -most, fewest))
    report(tracks, [choose(t['acp']) for t in tracks], 'percussive part\'s onsets')
    for centre, octaves in ((120, 1.0), (130, 1.0), (140, 0.8), (140, 1.0), (140, 1.2)):
        report(tracks, [CANDIDATES[np.argmax(prior(CANDIDATES, centre, octaves) * support(t['ac'], CANDIDATES))]
                        for t in tracks], 'prior centre %d, %.1f octaves' % (centre, octaves))
    pairs = []
    for t in tracks:
        for other in (2 * t['chosen'], t['chosen'] / 2):
            if 40 <= other <= 240:
                label = 0 if right(t['chosen'], t['ref']) else 1 if right(other, t['ref']) else None
                pairs.append((t, other, pair_vector(t, t['chosen'], other, None), label))
    names = list(pairs[0][2].keys())

    def decide(model, chosen_names, threshold):
        moved = {}
        for t, other, row, _ in pairs:
            p = model(np.array([row[n] for n in chosen_names]))
            if p > threshold and p > moved.get(id(t), (0, 0))[1]:
                moved[id(t)] = (other, p)
        return [moved.get(id(t), (t['chosen'], 0))[0] for t in tracks]

    for tune in splits:
        train = [(row, label) for t, _, row, label in pairs if label is not None and t['set'] in tune]
        chosen_names = []
        for _ in range(3):
            scored = []
            for name in names:
                if name in chosen_names:
                    continue
                trial = chosen_names + [name]
                model = fit(np.array([[r[n] for n in trial] for r, _ in train]), np.array([l for _, l in train]))
                answers = decide(model, trial, 0.5)
                scored.append((np.mean([right(a, t['ref']) for t, a in zip(tracks, answers) if t['set'] in tune]), name))
            chosen_names.append(max(scored)[1])
            model = fit(np.array([[r[n] for n in chosen_names] for r, _ in train]), np.array([l for _, l in train]))
            for threshold in (0.5, 0.6, 0.7):
                report(tracks, decide(model, chosen_names, threshold),
                       'tuned on %s: %s > %.1f' % ('+'.join(tune), ','.join(chosen_names), threshold))
    print('files above confidence 0.8, by how many of the kick, mid and hat bands alone choose x2 or x1/2:')
    for s in SETS:
        cells = []
        for k in range(4):
            group = [t for t in tracks if t['set'] == s and t['confidence'] > 0.8 and
                     sum(right(choose(t[a]), t['chosen'], 2.0) or right(choose(t[a]), t['chosen'], 0.5)
                         for a in ('acl', 'acm', 'ach')) == k]
            if group:
                cells.append('%d: %d files, %.0f %% right' % (k, len(group), 100 * np.mean([right(t['chosen'], t['ref']) for t in group])))
        print('  %-18s %s' % (s, '; '.join(cells)))


if __name__ == '__main__':
    main()
