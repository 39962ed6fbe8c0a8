// Starts the fake BSV network (tests/fakenet/server.mjs) as a child process for
// a scenario test and drives its control API. The child is stopped by stop(),
// when this process exits, and by itself when this process dies (it watches
// its standard input).
import { spawn } from 'node:child_process'
import { fileURLToPath } from 'node:url'

const SERVER = fileURLToPath(new URL('../../fakenet/server.mjs', import.meta.url))
// Starting takes one or two seconds; a machine busy with other test programs
// and builds has been seen to take past fifteen.
const READY_TIMEOUT_MS = 60000
const STOP_TIMEOUT_MS = 3000

// Reads the first stdout line of the child, or rejects after the time-out or
// when the child ends first; `stderrTail` gives its diagnostics for the message.
function readReadyLine (child, stderrTail) {
  return new Promise((resolve, reject) => {
    let buffered = ''
    const fail = why => {
      clearTimeout(timer)
      reject(new Error(`fakenet did not start: ${why}\n${stderrTail()}`))
    }
    const timer = setTimeout(() => fail(`no ready line within ${READY_TIMEOUT_MS} ms`), READY_TIMEOUT_MS)
    child.once('exit', code => fail(`exited with ${code}`))
    child.stdout.on('data', chunk => {
      buffered += chunk.toString('utf8')
      const newline = buffered.indexOf('\n')
      if (newline < 0) return
      clearTimeout(timer)
      child.removeAllListeners('exit')
      try {
        resolve(JSON.parse(buffered.slice(0, newline)))
      } catch {
        reject(new Error(`fakenet ready line is not JSON: ${buffered.slice(0, newline)}`))
      }
    })
  })
}

async function call (controlUrl, method, path, body) {
  const res = await fetch(`${controlUrl}${path}`, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body)
  })
  const text = await res.text()
  if (!res.ok) throw new Error(`fakenet ${method} ${path} answered ${res.status}: ${text}`)
  return JSON.parse(text)
}

// The control API as functions; each returns the parsed JSON answer.
export function controlClient (controlUrl) {
  const post = (path, body = {}) => call(controlUrl, 'POST', path, body)
  const get = path => call(controlUrl, 'GET', path)
  return {
    fund: (address, sats, { confirm = false } = {}) => post('/fund', { address, sats, confirm }),
    confirm: (time) => post('/confirm', time === undefined ? {} : { time }),
    inject: hex => post('/inject', { hex }),
    setPki: (handle, pubkey) => post('/pki', { handle, pubkey }),
    // `what` is an HTTP status, or {status, delayMs, body}.
    failNext: (route, what, count = 1) => post('/fail', {
      route,
      count,
      ...(typeof what === 'number' ? { status: what } : what)
    }),
    counts: async () => (await get('/counts')).routes,
    pathCounts: async () => (await get('/counts')).paths,
    subscribe: (id, addresses, { all = false } = {}) => post('/subscription', { id, addresses, all }),
    tx: txid => get(`/tx/${txid}`),
    txs: (filter = {}) => get(`/txs?${new URLSearchParams(filter)}`),
    feed: async () => (await get('/feed')).connections,
    dropFeed: () => post('/feed/drop'),
    listingDelay: (addresses, delayMs) => post('/listing-delay', { addresses, delayMs }),
    expireTokens: () => post('/tokens/expire'),
    configure: changes => post('/config', changes),
    reset: (scope = 'all') => post('/reset', { scope }),
    // Answer taps: the clean answers recorded while a command runs, and
    // mutations of later answers (see tests/fakenet/lib/mutation.mjs).
    startCapture: () => post('/capture/start'),
    stopCapture: async () => (await post('/capture/stop')).answers,
    mutate: rule => post('/mutation', rule),
    clearMutations: () => post('/mutation/clear'),
    saveWorld: name => post('/world/save', { name }),
    restoreWorld: name => post('/world/restore', { name }),
    // The paymail control routes ("operator-name", "role", "architects", ...).
    paymail: (path, body) => post(`/paymail/${path}`, body)
  }
}

export async function startFakenet () {
  const child = spawn(process.execPath, [SERVER, '--exit-with-stdin'], { stdio: ['pipe', 'pipe', 'pipe'] })
  let stderr = ''
  child.stderr.on('data', chunk => { stderr = (stderr + chunk.toString('utf8')).slice(-4000) })
  const killOnExit = () => child.kill('SIGKILL')
  process.once('exit', killOnExit)

  let ready
  try {
    ready = await readReadyLine(child, () => stderr)
  } catch (e) {
    process.off('exit', killOnExit)
    child.kill('SIGKILL')
    throw e
  }

  let stopped = null
  return {
    port: ready.port,
    base: ready.base,
    settings: ready.settings,
    controlUrl: ready.control,
    faucetAddress: ready.faucet,
    control: controlClient(ready.control),
    stderr: () => stderr,
    stop () {
      stopped ??= new Promise(resolve => {
        process.off('exit', killOnExit)
        if (child.exitCode !== null || child.signalCode !== null) return resolve()
        const force = setTimeout(() => child.kill('SIGKILL'), STOP_TIMEOUT_MS)
        child.once('exit', () => {
          clearTimeout(force)
          resolve()
        })
        child.kill('SIGTERM')
      })
      return stopped
    }
  }
}
