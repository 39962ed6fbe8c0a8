// The README's "Quick start against the fake network", run as written: its
// shell blocks (the fake started in the background, the nodes started by
// their command lines, every other line by bash) and its prompt blocks typed
// into the node started last, in the README's order, with the README's
// folder swapped for a temporary one and the built VNS for
// build/release/bin/VNS. Ends with the second node showing the first one's
// message, so the README cannot drift from what works.
import { test, after } from 'node:test'
import assert from 'node:assert/strict'
import { spawn, execFileSync } from 'node:child_process'
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { fileURLToPath } from 'node:url'
import { VnsProcess, vnsBinary } from './lib/vns.mjs'

const SEP = '\x1f'
const REPO = fileURLToPath(new URL('../..', import.meta.url))
const README_FOLDER = '/tmp/vn-quick'
const ADDRESS_PLACEHOLDER = '<the address trel create printed>'

// The quick-start section's code blocks in order: { kind: 'sh' | 'text', lines }.
function quickStartBlocks () {
  const readme = readFileSync(path.join(REPO, 'README.md'), 'utf8')
  const start = readme.indexOf('## Quick start against the fake network')
  assert.ok(start >= 0, 'README has no quick start section')
  const end = readme.indexOf('\n## ', start + 1)
  const section = readme.slice(start, end < 0 ? undefined : end)
  const blocks = []
  for (const m of section.matchAll(/```(sh|text)\n([\s\S]*?)```/g)) {
    const lines = m[2].split('\n').map(l => l.trim()).filter(l => l !== '' && !l.startsWith('#'))
    blocks.push({ kind: m[1], lines })
  }
  return blocks
}

const root = mkdtempSync(path.join(tmpdir(), 'vn-readme-'))
const local = text => text.replaceAll(README_FOLDER, root)
let fake = null
const nodes = []
after(async () => {
  for (const node of nodes) await node.vns.stop().catch(() => {})
  fake?.kill()
  rmSync(root, { recursive: true, force: true })
})

async function waitForFile (file, ready, timeoutMs = 15000) {
  const until = Date.now() + timeoutMs
  while (!(existsSync(file) && ready(readFileSync(file, 'utf8')))) {
    if (Date.now() > until) throw new Error(`${file} not ready`)
    await new Promise(resolve => setTimeout(resolve, 50))
  }
}

// "NAME=value ... program": a node's start line, split into its variables.
function startNode (line) {
  const words = line.split(/\s+/)
  const program = words.pop()
  assert.equal(program, 'build/release/bin/VNS', `unexpected node start line: ${line}`)
  const env = Object.fromEntries(words.map(w => w.split('=')))
  assert.deepEqual(Object.keys(env).sort(), ['LOCALAPPDATA', 'VN_SETTINGS_FILE', 'XDG_CONFIG_HOME'])
  const vns = new VnsProcess({ settings: null, env })
  const node = { vns, address: null }
  nodes.push(node)
  return vns.waitFor(/Welcome to the Velko!/, { timeoutMs: 20000 }).then(() => node)
}

async function runShell (lines, node) {
  for (const raw of lines) {
    const line = local(raw)
    if (line.includes('tests/fakenet/server.mjs')) {
      assert.match(line, /&$/, 'the fake starts in the background')
      const redirect = line.match(/>\s*(\S+)\s*&$/)
      fake = spawn('bash', ['-c', `exec ${line.replace(/&$/, '')}`], { cwd: REPO, stdio: 'ignore' })
      await waitForFile(redirect[1], text => text.includes('\n'))
    } else if (line.endsWith('build/release/bin/VNS')) {
      node = await startNode(line)
    } else {
      let command = line
      if (command.includes(ADDRESS_PLACEHOLDER)) {
        assert.ok(node?.address, 'an address is funded before a wallet was made')
        command = command.replace(ADDRESS_PLACEHOLDER, node.address)
      }
      execFileSync('bash', ['-ec', command], { cwd: REPO, stdio: ['ignore', 'pipe', 'inherit'] })
    }
  }
  return node
}

// Types one prompt line and waits for what the node prints for it.
async function type (node, line, previous) {
  const { vns } = node
  vns.send(line)
  if (previous === 'join channel') {
    await vns.waitFor(l => l.endsWith(`Joining channel: ${line}`), { timeoutMs: 30000 })
  } else if (line === 'trel create') {
    node.address = (await vns.waitFor(l => l.startsWith(`[VN-TREL]${SEP}created${SEP}`))).fields[1]
  } else if (line.startsWith('trel claim ')) {
    await vns.waitFor(`[VN-TREL]${SEP}paymail${SEP}${line.slice(11)}@fakenet.test`)
  } else if (line === 'trel status') {
    // The balance of the funded address; typed again until the indexer shows it.
    for (let tries = 0; ; tries++) {
      try {
        await vns.waitFor(l => /^\[VN-TREL\]\x1fstatus\x1f\w+\x1f[1-9]/.test(l), { timeoutMs: 3000 })
        break
      } catch (e) {
        if (tries === 5) throw e
        vns.send(line)
      }
    }
  } else if (line === 'auto pay on') {
    await vns.waitFor(`[VN-AUTOPAY]${SEP}on`)
  } else if (line.startsWith('say ')) {
    node.said = (await vns.waitFor(l => l.startsWith('[VN-MSG]') && l.endsWith(`${SEP}${line.slice(4)}`), { timeoutMs: 30000 })).fields
  } else if (line !== 'join channel') {
    assert.fail(`the test does not know what "${line}" answers`)
  }
}

test('the README quick start gives a chat between two nodes', { timeout: 120000 }, async () => {
  const blocks = quickStartBlocks()
  assert.ok(blocks.some(b => b.kind === 'text' && b.lines.some(l => l.startsWith('say '))), 'the quick start says something')
  let node = null
  for (const block of blocks) {
    if (block.kind === 'sh') {
      node = await runShell(block.lines, node)
      continue
    }
    // A prompt block goes to the node started last, or back to the first
    // node once a second one has had its block.
    assert.ok(node, 'a prompt block before any node was started')
    let previous = null
    for (const line of block.lines) {
      await type(node, line, previous)
      previous = line
    }
    if (nodes.length > 1) node = nodes[0]
  }
  const speaker = nodes.find(n => n.said)
  assert.ok(speaker, 'nobody said anything')
  const [txid, , , , kind, handle, , channel, text] = speaker.said
  assert.deepEqual([kind, handle, channel], ['say', 'alice', 'lobby'])
  const listener = nodes.find(n => n !== speaker)
  const seen = await listener.vns.waitFor(l => l.startsWith(`[VN-MSG]${SEP}${txid}${SEP}`), { timeoutMs: 20000 })
  assert.deepEqual([seen.fields[4], seen.fields[5], seen.fields[7], seen.fields[8]], ['say', 'alice', 'lobby', text ?? 'hello'])
})
