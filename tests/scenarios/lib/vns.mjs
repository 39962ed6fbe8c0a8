// Drives the real VNS binary over its pipes for scenario tests: each run gets
// its own temporary data, config and program folders, and an optional
// settings override file.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

const SEP = '\x1f';
const ANSI = /\x1b\[[0-9;]*[A-Za-z]/g;

export function vnsBinary() {
  const bin = process.env.VNS_BIN;
  if (!bin) throw new Error('VNS_BIN is not set (run the scenario tests through ctest)');
  return bin;
}

// Splits a tagged line into its tag and fields; null for an untagged line.
export function parseTagged(line) {
  if (!line.startsWith('[VN-')) return null;
  const [tag, ...fields] = line.split(SEP);
  return { tag, fields };
}

// What a run without a settings file of its own is given: every service at a
// closed loopback port, so that no test reaches the real services (the chain
// feed starts polling as soon as VNS starts).
const OFFLINE = 'http://127.0.0.1:9';
export const offlineSettings = {
  whatsonchain: { api_base: `${OFFLINE}/woc/v1/bsv/main` },
  arc: { api_base: `${OFFLINE}/arc` },
  junglebus: { origin: `${OFFLINE}/junglebus`, websocket_url: 'ws://127.0.0.1:9/junglebus' },
  ordinals: { api_base: `${OFFLINE}/ordinals/api` },
  operator: { origin: `${OFFLINE}/operator`, pin_address: '' },
};

export class VnsProcess {
  // `console: true` runs VNS on a terminal (a pseudo-terminal made by
  // script(1)), where it prints its human forms instead of tagged lines.
  // `binary` runs another copy of the VNS executable (one placed elsewhere).
  constructor({ settings = offlineSettings, env = {}, root = null, console = false, binary = vnsBinary() } = {}) {
    this.root = root ?? mkdtempSync(path.join(tmpdir(), 'vns-scenario-'));
    this.ownsRoot = root === null;
    this.dataParent = path.join(this.root, 'localappdata');
    this.configHome = path.join(this.root, 'config');
    this.programDir = path.join(this.root, 'program');
    for (const dir of [this.dataParent, this.configHome, this.programDir]) mkdirSync(dir, { recursive: true });
    const childEnv = {
      ...process.env,
      LOCALAPPDATA: this.dataParent,
      XDG_CONFIG_HOME: this.configHome,
      XDG_DATA_HOME: path.join(this.root, 'xdg-data'),
      HOME: this.root,
      ASAN_OPTIONS: 'detect_leaks=0',
      ...env,
    };
    delete childEnv.VN_SETTINGS_FILE;
    if (settings) {
      const file = path.join(this.root, 'settings.json');
      // Each node's local paymail host on a port of its own (the system picks
      // a free one), so that nodes started together never collide.
      writeFileSync(file, JSON.stringify({ local_paymail: { port: 0 }, ...settings }));
      childEnv.VN_SETTINGS_FILE = file;
    }
    if (env.VN_SETTINGS_FILE) childEnv.VN_SETTINGS_FILE = env.VN_SETTINGS_FILE;

    this.rawLines = [];     // every line printed, exactly as written
    this.lines = [];        // the same with colour sequences removed, as VelkoNode reads them
    this.stderr = '';
    this.cursor = 0;        // lines before this index were consumed by waits
    this.waiters = [];
    this.partial = '';
    this.console = console;
    const [program, args] = console ? ['script', ['-qfec', binary, '/dev/null']] : [binary, []];
    this.child = spawn(program, args, { cwd: this.programDir, env: childEnv, stdio: ['pipe', 'pipe', 'pipe'] });
    this.exited = new Promise((resolve) => {
      this.child.on('exit', (code, signal) => resolve({ code, signal }));
    });
    this.child.stdout.setEncoding('utf8');
    this.child.stdout.on('data', (chunk) => this.#onData(chunk));
    this.child.stderr.setEncoding('utf8');
    this.child.stderr.on('data', (chunk) => { this.stderr += chunk; });
    this.child.stdin.on('error', () => {});
  }

  #onData(chunk) {
    this.partial += chunk;
    let nl;
    while ((nl = this.partial.indexOf('\n')) >= 0) {
      const raw = this.partial.slice(0, nl);
      this.rawLines.push(raw);
      let line = raw.replace(ANSI, '');
      if (this.console) line = line.replace(/\r/g, '');  // a terminal ends its lines in CR LF
      this.lines.push(line);
      this.partial = this.partial.slice(nl + 1);
    }
    for (const w of [...this.waiters]) w();
  }

  send(line) {
    this.child.stdin.write(line + '\n');
  }

  closeInput() {
    this.child.stdin.end();
  }

  // Waits for the next line (after earlier waits) that matches: a tag text
  // such as '[VN-AUTOPAY]', a RegExp, or a predicate on the line. Returns
  // { line, tag, fields }. Rejects with the output so far on time-out.
  waitFor(match, { timeoutMs = 10000 } = {}) {
    const test = typeof match === 'string'
      ? (line) => line === match || line.startsWith(match + SEP)
      : match instanceof RegExp ? (line) => match.test(line) : match;
    return new Promise((resolve, reject) => {
      const check = () => {
        for (let i = this.cursor; i < this.lines.length; i++) {
          if (test(this.lines[i])) {
            this.cursor = i + 1;
            cleanup();
            const parsed = parseTagged(this.lines[i]) ?? { tag: null, fields: [] };
            resolve({ line: this.lines[i], ...parsed });
            return true;
          }
        }
        return false;
      };
      const timer = setTimeout(() => {
        cleanup();
        reject(new Error(`timed out waiting for ${match}\n--- output ---\n${this.lines.join('\n')}\n--- stderr ---\n${this.stderr}`));
      }, timeoutMs);
      const cleanup = () => {
        clearTimeout(timer);
        this.waiters = this.waiters.filter((w) => w !== check);
      };
      if (!check()) this.waiters.push(check);
    });
  }

  // Lines printed from now on, for asserting what a command did not print.
  mark() {
    return this.lines.length;
  }

  linesSince(mark) {
    return this.lines.slice(mark);
  }

  // Sends "exit" (unless told not to) and waits for the process to end.
  async stop({ sendExit = true, timeoutMs = 10000 } = {}) {
    if (sendExit && this.child.exitCode === null) {
      this.send('exit');
    }
    const timer = setTimeout(() => this.child.kill('SIGKILL'), timeoutMs);
    const result = await this.exited;
    clearTimeout(timer);
    if (this.ownsRoot) rmSync(this.root, { recursive: true, force: true });
    return result;
  }

  kill() {
    if (this.child.exitCode === null) this.child.kill('SIGKILL');
  }
}

// Waits until the start-up wallet status refresh has reported. Start-up runs
// that refresh on a background thread when it has no cached balance to show:
// its "[VN-TREL]" status and paymail lines and the "[VN-PROFILE]" after them
// may come after the welcome text, so tests that compare what a command
// printed wait for them first. With a cached balance there is no refresh.
export async function waitForStartupRefresh(vns, { timeoutMs = 15000 } = {}) {
  const welcome = vns.lines.findIndex((l) => l.includes('Welcome to the Velko!'));
  const before = vns.lines.slice(0, welcome);
  if (before.some((l) => l.startsWith('[VN-BALANCE]'))) return;
  const saved = vns.cursor;
  vns.cursor = 0;
  try {
    await vns.waitFor((l) => l.startsWith(`[VN-TREL]${SEP}paymail`), { timeoutMs });
    await vns.waitFor('[VN-PROFILE]', { timeoutMs });
  } finally {
    vns.cursor = Math.max(saved, vns.cursor);
  }
}

// Starts VNS and waits until its start-up sequence, and the status refresh
// it starts, have finished.
export async function startVns(options = {}) {
  const vns = new VnsProcess(options);
  await vns.waitFor(/Welcome to the Velko!/, { timeoutMs: 20000 });
  // On a console the refresh prints no tagged lines: nothing to wait for.
  if (options.waitForRefresh !== false && !options.console) await waitForStartupRefresh(vns);
  return vns;
}
