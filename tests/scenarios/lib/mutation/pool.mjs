// Runs rows of one command on several workers side by side. Each worker has a
// fake network and a prepared world of its own, makes its own clean run and
// generates its own rows; rows are shared by id (ids name routes, paths and
// members by the world's names, so they are the same in every world).
import { cleanRowsOf, openSession, runRow } from './runner.mjs'
import { sampleRows } from './rows.mjs'

// Opens a worker: its session, clean verdict and rows by id.
async function openWorker (command) {
  const session = await openSession(command)
  try {
    const { clean, rows } = await cleanRowsOf(session)
    return { session, clean, rows: new Map(rows.map(row => [row.id, row])), ids: rows.map(row => row.id) }
  } catch (e) {
    await session.close()
    throw e
  }
}

// Runs the command's rows (a seeded sample of `sample` rows when given) on
// `jobs` workers; `onResult(result)` hears each row as it ends. Gives
// {total, chosen, results, clean, seconds}.
// `match` (a RegExp) keeps only the rows whose ids it matches; `listOnly`
// chooses the rows and runs none.
export async function runCommandRows (command, { jobs = 1, sample = Infinity, seed = 1, match = null, listOnly = false, onResult = () => {}, onReady = () => {} } = {}) {
  const started = Date.now()
  const first = await openWorker(command)
  const workers = [first]
  try {
    const chosen = sampleRows(match === null ? first.ids : first.ids.filter(id => match.test(id)), sample, seed)
    onReady({ total: first.ids.length, chosen: chosen.length, ids: chosen, clean: first.clean })
    if (listOnly) return { total: first.ids.length, chosen: chosen.length, results: [], clean: first.clean, seconds: (Date.now() - started) / 1000 }
    const more = Math.min(jobs, chosen.length) - 1
    workers.push(...await Promise.all(Array.from({ length: Math.max(0, more) }, () => openWorker(command))))
    const queue = [...chosen]
    const results = []
    // A row another worker's world lacks (its clean run read a little
    // otherwise) is left to the first worker, whose rows these are.
    const leftOver = []
    const work = async (worker, ids) => {
      for (let id = ids.shift(); id !== undefined; id = ids.shift()) {
        const row = worker.rows.get(id)
        if (row === undefined) {
          leftOver.push(id)
          continue
        }
        const result = await runRow(worker.session, worker.clean, row)
        results.push(result)
        onResult(result)
      }
    }
    await Promise.all(workers.map(worker => work(worker, queue)))
    await work(first, leftOver)
    return { total: first.ids.length, chosen: chosen.length, results, clean: first.clean, seconds: (Date.now() - started) / 1000 }
  } finally {
    await Promise.all(workers.map(w => w.session.close()))
  }
}
