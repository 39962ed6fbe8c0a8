// The GUI figures of the ratio benchmark: VelkoNode started against the fake
// network (under a private Xvfb when no display is present), timed from exec
// until its main window is mapped; then, once start-up has settled, the CPU
// time of VelkoNode and every process below it (VNS, the web engine's
// processes) over an idle window read from /proc, and their proportional set
// size. Prints "gui_shown <ms>", "gui_idle_cpu <% of one core>" and
// "gui_pss <MB>" per round, and with --detail one "gui_proc ..." line per
// process to standard error.
// Usage: VELKONODE_BIN=<VelkoNode> node gui_idle.mjs [rounds] [--detail]
import { spawn, execFileSync } from 'node:child_process'
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { startFakenet } from '../../tests/scenarios/lib/fakenet.mjs'

const args = process.argv.slice(2)
const rounds = Number(args.find((a) => !a.startsWith('--')) ?? 1)
const detail = args.includes('--detail')
const settleMs = Number(process.env.VN_BENCH_GUI_SETTLE_MS ?? 8000)
const idleMs = Number(process.env.VN_BENCH_GUI_IDLE_MS ?? 10000)
const clockTicks = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim())
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms))

// A private X server on a free display number, which it reports itself. It
// never resets: the xdotool polls for the window come and go while VelkoNode
// connects, and a reset when the last of them leaves would drop a client
// still in its connection set-up.
async function startXvfb () {
  const xvfb = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp', '-noreset'],
    { stdio: ['ignore', 'pipe', 'ignore'] })
  const display = await new Promise((resolve, reject) => {
    let text = ''
    xvfb.stdout.on('data', (chunk) => {
      text += chunk
      if (text.includes('\n')) resolve(`:${text.trim()}`)
    })
    xvfb.on('exit', () => reject(new Error('Xvfb ended before it reported its display')))
  })
  return { display, stop: () => xvfb.kill('SIGTERM') }
}

function processTable () {
  const table = new Map()
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8')
      // The command name may hold spaces and brackets: fields follow the last ')'.
      const close = stat.lastIndexOf(')')
      const fields = stat.slice(close + 2).split(' ')
      table.set(Number(name), {
        comm: stat.slice(stat.indexOf('(') + 1, close),
        ppid: Number(fields[1]),
        ticks: Number(fields[11]) + Number(fields[12])
      })
    } catch { /* the process ended meanwhile */ }
  }
  return table
}

function processTree (root) {
  const table = processTable()
  const tree = new Map()
  const walk = (pid) => {
    const entry = table.get(pid)
    if (!entry) return
    tree.set(pid, entry)
    for (const [child, e] of table) if (e.ppid === pid) walk(child)
  }
  walk(root)
  return tree
}

function pssKb (pid) {
  try {
    const match = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+) kB/m)
    return match ? Number(match[1]) : 0
  } catch {
    return 0
  }
}

function windowShown (env) {
  try {
    execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^VelkoNode$'], { env, stdio: ['ignore', 'pipe', 'ignore'] })
    return true
  } catch {
    return false
  }
}

async function oneRound (fake, display, bin) {
  const root = mkdtempSync(path.join(tmpdir(), 'vn-bench-gui-'))
  const settingsFile = path.join(root, 'settings.json')
  writeFileSync(settingsFile, JSON.stringify({ ...fake.settings, local_paymail: { port: 0 } }))
  const env = {
    ...process.env,
    DISPLAY: display,
    LOCALAPPDATA: root,
    XDG_CONFIG_HOME: root,
    VN_SETTINGS_FILE: settingsFile
  }
  delete env.QT_QPA_PLATFORM
  // Chromium refuses root with its sandbox on.
  if (process.getuid() === 0) env.QTWEBENGINE_CHROMIUM_FLAGS = `${env.QTWEBENGINE_CHROMIUM_FLAGS ?? ''} --no-sandbox`.trim()
  const start = performance.now()
  const gui = spawn(bin, [], { env, stdio: 'ignore' })
  const failed = new Promise((resolve, reject) => gui.on('error', reject))
  failed.catch(() => {})
  try {
    await Promise.race([failed, sleep(0)])
    if (detail) console.error(`gui_pid ${gui.pid} on ${display}`)
    let shownMs = NaN
    while (performance.now() - start < 20000) {
      if (windowShown(env)) {
        shownMs = performance.now() - start
        break
      }
      await sleep(10)
    }
    console.log(`gui_shown ${shownMs.toFixed(1)}`)
    await sleep(settleMs)
    const before = processTree(gui.pid)
    const t0 = performance.now()
    await sleep(idleMs)
    const after = processTree(gui.pid)
    const seconds = (performance.now() - t0) / 1000
    let ticks = 0
    let pss = 0
    for (const [pid, entry] of after) {
      const used = entry.ticks - (before.get(pid)?.ticks ?? 0)
      const kb = pssKb(pid)
      ticks += used
      pss += kb
      if (detail) {
        const cmd = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')
        const type = cmd.find((a) => a.startsWith('--type=')) ?? ''
        console.error(`gui_proc ${pid} ${entry.comm} ${type} cpu ${(100 * used / clockTicks / seconds).toFixed(1)}% pss ${(kb / 1024).toFixed(1)} MB`)
      }
    }
    console.log(`gui_idle_cpu ${(100 * ticks / clockTicks / seconds).toFixed(2)}`)
    console.log(`gui_pss ${(pss / 1024).toFixed(1)}`)
  } finally {
    gui.kill('SIGTERM')
    await new Promise((resolve) => {
      const timer = setTimeout(() => { gui.kill('SIGKILL'); resolve() }, 5000)
      gui.on('exit', () => { clearTimeout(timer); resolve() })
      if (gui.exitCode !== null) { clearTimeout(timer); resolve() }
    })
    rmSync(root, { recursive: true, force: true })
  }
}

const bin = process.env.VELKONODE_BIN
if (!bin) throw new Error('VELKONODE_BIN names the VelkoNode executable')
const fake = await startFakenet()
const xvfb = process.env.DISPLAY ? null : await startXvfb()
try {
  for (let round = 0; round < rounds; round++) await oneRound(fake, xvfb ? xvfb.display : process.env.DISPLAY, bin)
} finally {
  xvfb?.stop()
  await fake.stop()
}
