// Runs a command module's rows: the world is prepared once and saved; the
// clean run records the answers the command reads and gives the clean
// verdict; each row then restores the world, starts VNS from a copy of the
// prepared program folder, registers its one mutation, runs the whole
// command, reads the result back (VNS's lines and the fake's ledger) and
// compares the verdict with the clean one.
import { cpSync, mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { startFakenet } from '../fakenet.mjs'
import { startVns } from '../vns.mjs'
import { generateRows } from './rows.mjs'
import { describeWorld } from './world.mjs'

const WORLD = 'mutation-start'

// Builds the command's world on a fake of its own (or the one given) and saves it.
export async function openSession (command, { fake = null } = {}) {
  const owned = fake === null
  fake ??= await startFakenet()
  try {
    const ctx = await command.setup(fake)
    await fake.control.saveWorld(WORLD)
    return {
      fake,
      command,
      ctx,
      async close () {
        await command.teardown?.(ctx)
        rmSync(ctx.root, { recursive: true, force: true })
        if (owned) await fake.stop()
      }
    }
  } catch (e) {
    if (owned) await fake.stop()
    throw e
  }
}

// One run of the command from the saved world: with `rule` set as the only
// mutation, and with the answers recorded when `capture` is set. Gives
// {verdict: {verdict, undecided, detail}, captured}.
export async function runOnce (session, rule, { capture = false } = {}) {
  const { fake, command, ctx } = session
  await fake.control.restoreWorld(WORLD)
  await fake.control.reset('requests')
  await command.beforeStart?.(fake, ctx)
  const root = mkdtempSync(path.join(tmpdir(), 'vns-mutation-'))
  cpSync(ctx.root, root, { recursive: true })
  let vns = null
  try {
    vns = await startVns({ root, settings: ctx.settings })
    await command.prepare?.(vns, ctx, fake)
    if (capture) await fake.control.startCapture()
    if (rule) await fake.control.mutate(rule)
    let outcome
    try {
      outcome = await command.run(vns, ctx, fake)
    } catch (e) {
      outcome = { noAnswer: e.message.split('\n')[0] }
    }
    const captured = capture ? await fake.control.stopCapture() : null
    await fake.control.clearMutations()
    const verdict = outcome.noAnswer !== undefined
      ? { verdict: `no answer (${outcome.noAnswer})`, undecided: false }
      : await command.classify(outcome, ctx, fake, vns)
    return { verdict, captured, lines: vns.lines }
  } finally {
    // Read back already: nothing of this process is wanted any more.
    vns?.kill()
    await vns?.exited
    rmSync(root, { recursive: true, force: true })
  }
}

// The clean run and the rows generated from what it read.
export async function cleanRowsOf (session) {
  const { fake, command, ctx } = session
  const clean = await runOnce(session, null, { capture: true })
  if (clean.verdict.undecided || clean.verdict.verdict.startsWith('no answer')) {
    throw new Error(`${command.name}: the clean run decided nothing: ${JSON.stringify(clean.verdict)}\n${clean.lines.join('\n')}`)
  }
  const world = await describeWorld(fake, { named: ctx.named, other: ctx.other })
  await fake.control.restoreWorld(WORLD)
  const keep = answer => command.reads?.(answer, ctx) ?? true
  const rows = (await generateRows({ command: command.name, captured: clean.captured, world, fake, keep }))
    .filter(row => command.keeps?.(row) ?? true)
  return { clean: clean.verdict, rows, captured: clean.captured }
}

// A row passes when the command reaches the clean verdict or holds back
// ("try again" and the like); any other decided verdict fails it. A row the
// command calls strict (the answer still reads as its service documents it)
// must reach the clean verdict itself. A command whose outcome has undecided
// parts judges it itself.
export function judge (command, clean, got, row = null) {
  if (got.verdict.startsWith('no answer')) return false
  if (row !== null && command.strict?.(row)) return got.verdict === clean.verdict
  if (command.judge) return command.judge(clean, got)
  return got.undecided === true || got.verdict === clean.verdict
}

// Runs one row; gives the row's result with the seconds it took.
export async function runRow (session, clean, row) {
  const started = Date.now()
  const { verdict } = await runOnce(session, row.rule)
  return { row, clean, got: verdict, pass: judge(session.command, clean, verdict, row), seconds: (Date.now() - started) / 1000 }
}

// The text of a failing row, as the reports print it.
export function describeFailure ({ row, clean, got }) {
  return `FAIL ${row.command} | ${row.route} ${row.path} | ${row.member} | ${row.mutation} | clean: ${clean.verdict} | got: ${got.verdict}${got.detail ? ` (${got.detail})` : ''}`
}
