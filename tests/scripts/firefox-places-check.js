// Run by Marionette in Firefox's chrome context: what Firefox makes of its
// places.sqlite. The first argument lists addresses Firefox must find
// bookmarked when it looks them up in its own form. Answers one JSON text.
const resolve = arguments[arguments.length - 1];
const addresses = arguments.length > 1 ? arguments[0] : [];
const { PlacesUtils } = ChromeUtils.importESModule("resource://gre/modules/PlacesUtils.sys.mjs");
const { PlacesDBUtils } = ChromeUtils.importESModule("resource://gre/modules/PlacesDBUtils.sys.mjs");
(async () => {
  const answer = { status: PlacesUtils.history.databaseStatus, tree: [], unfound: [], revHosts: [], tags: {} };
  const root = await PlacesUtils.promiseBookmarksTree(PlacesUtils.bookmarks.rootGuid);
  const walk = async (folder, path) => {
    for (const child of folder.children || []) {
      answer.tree.push(`${path} | ${child.title} | ${child.uri || "-"} | ${child.index}`);
      if (child.uri && !(await PlacesUtils.bookmarks.fetch({ url: child.uri })))
        answer.unfound.push(child.uri);
      await walk(child, `${path}/${child.title}`);
    }
  };
  await walk(root, "");
  const db = await PlacesUtils.promiseDBConnection();
  for (const address of addresses) {
    const url = new URL(address);
    if (!(await PlacesUtils.bookmarks.fetch({ url })))
      answer.unfound.push(address);
    const rows = await db.execute("SELECT rev_host FROM moz_places WHERE url_hash = hash(:url) AND url = :url",
                                  { url: url.href });
    const revHost = rows.length ? rows[0].getResultByName("rev_host") : null;
    if (revHost !== PlacesUtils.getReversedHost(url))
      answer.revHosts.push(`${address}: ${revHost}, Firefox's ${PlacesUtils.getReversedHost(url)}`);
  }
  for (const tag of (await PlacesUtils.bookmarks.fetchTags()))
    answer.tags[tag.name] = tag.count;
  answer.maintenance = Object.fromEntries(await PlacesDBUtils.checkAndFixDatabase());
  return answer;
})().then(answer => resolve(JSON.stringify(answer)), error => resolve(JSON.stringify({ error: `${error}` })));
