// Run by Marionette in Firefox's chrome context: what Firefox makes of its
// places.sqlite. Answers one JSON text.
const resolve = arguments[arguments.length - 1];
const { PlacesUtils } = ChromeUtils.importESModule("resource://gre/modules/PlacesUtils.sys.mjs");
const { PlacesDBUtils } = ChromeUtils.importESModule("resource://gre/modules/PlacesDBUtils.sys.mjs");
(async () => {
  const answer = { status: PlacesUtils.history.databaseStatus, tree: [], unfound: [] };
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
  answer.maintenance = Object.fromEntries(await PlacesDBUtils.checkAndFixDatabase());
  return answer;
})().then(answer => resolve(JSON.stringify(answer)), error => resolve(JSON.stringify({ error: `${error}` })));
