#!/usr/bin/env node
// Runs the generated mutation rows of the command modules and prints each
// failing row and a summary; exits 1 when a row failed. scripts/mutate calls it.
//   node cli.mjs [--command name[,name]] [--match regexp] [--seed n] [--sample n] [--jobs n] [--list] [--verbose]
import { COMMANDS } from './commands/index.mjs'
import { describeFailure } from './runner.mjs'
import { runCommandRows } from './pool.mjs'

function options (argv) {
  const opts = { commands: Object.keys(COMMANDS), match: null, seed: null, sample: Infinity, jobs: 1, list: false, verbose: false }
  for (let i = 0; i < argv.length; i++) {
    const value = () => {
      if (i + 1 >= argv.length) throw new Error(`${argv[i]} needs a value`)
      return argv[++i]
    }
    switch (argv[i]) {
      case '--command': opts.commands = value().split(','); break
      case '--match': opts.match = new RegExp(value()); break
      case '--seed': opts.seed = Number(value()); break
      case '--sample': opts.sample = Number(value()); break
      case '--jobs': opts.jobs = Math.max(1, Number(value())); break
      case '--list': opts.list = true; break
      case '--verbose': opts.verbose = true; break
      default: throw new Error(`unknown option ${argv[i]}`)
    }
  }
  for (const name of opts.commands) {
    if (!(name in COMMANDS)) throw new Error(`no command "${name}" (one of: ${Object.keys(COMMANDS).join(', ')})`)
  }
  opts.seed ??= Math.floor(Math.random() * 2 ** 31) + 1
  return opts
}

const opts = options(process.argv.slice(2))
console.log(`mutation seed ${opts.seed}`)
let failed = 0
let rows = 0
for (const name of opts.commands) {
  const command = COMMANDS[name]
  const summary = await runCommandRows(command, {
    jobs: opts.jobs,
    sample: opts.sample,
    listOnly: opts.list,
    seed: opts.seed,
    match: opts.match,
    onReady: ({ total, chosen, ids, clean }) => {
      console.log(`${name}: ${total} rows, ${opts.list ? 'chosen' : 'running'} ${chosen}; clean verdict: ${clean.verdict}`)
      if (opts.list) for (const id of ids) console.log(id)
    },
    onResult: result => {
      if (!result.pass) console.log(describeFailure(result))
      else if (opts.verbose) console.log(`ok   ${result.row.id} -> ${result.got.verdict} (${result.seconds}s)`)
    }
  })
  const failing = summary.results.filter(r => !r.pass).length
  const perRow = summary.results.length ? summary.results.reduce((s, r) => s + r.seconds, 0) / summary.results.length : 0
  console.log(`${name}: ${summary.results.length} of ${summary.total} rows run, ${failing} failed, ${perRow.toFixed(2)} s a row, ${summary.seconds.toFixed(0)} s in all`)
  failed += failing
  rows += summary.results.length
}
console.log(`${rows} rows run, ${failed} failed (seed ${opts.seed})`)
process.exit(failed === 0 ? 0 : 1)
