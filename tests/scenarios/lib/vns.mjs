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

export class VnsProcess {
  constructor({ settings = null, env = {}, root = null } = {}) {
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
      writeFileSync(file, JSON.stringify(settings));
      childEnv.VN_SETTINGS_FILE = file;
    }
    if (env.VN_SETTINGS_FILE) childEnv.VN_SETTINGS_FILE = env.VN_SETTINGS_FILE;

    this.rawLines = [];     // every line printed, exactly as written
    this.lines = [];        // the same with colour sequences removed, as VelkoNode reads them
    this.stderr = '';
    this.cursor = 0;        // lines before this index were consumed by waits
    this.waiters = [];
    this.partial = '';
    this.child = spawn(vnsBinary(), [], { cwd: this.programDir, env: childEnv, stdio: ['pipe', 'pipe', 'pipe'] });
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
      this.lines.push(raw.replace(ANSI, ''));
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

// Starts VNS and waits until its start-up sequence has finished.
export async function startVns(options = {}) {
  const vns = new VnsProcess(options);
  await vns.waitFor(/Welcome to the Velko!/, { timeoutMs: 20000 });
  return vns;
}
