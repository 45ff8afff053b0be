<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1">
<context>
    <name>ASCIIInput</name>
    <message>
        <source>请输入文本</source>
        <translation>Please enter text</translation>
    </message>
    <message>
        <source>请输入字串</source>
        <translation>Please enter a string</translation>
    </message>
</context>
<context>
    <name>AboutWidget</name>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>&lt;p&gt;维墨科技版权所有，保留一切权利。&lt;/p&gt;&lt;p&gt;本软件受著作权法和国际条约保护。&lt;/p&gt;</source>
        <translation>&lt;p&gt;Copyright Velmora Technology. All rights reserved.&lt;/p&gt;</translation>
    </message>
</context>
<context>
    <name>AbstractItem</name>
    <message>
        <source>请输入数值</source>
        <translation>Please enter a value</translation>
    </message>
    <message>
        <source>基本图元</source>
        <translation>Basic Elements</translation>
    </message>
    <message>
        <source>属性</source>
        <translation>Properties</translation>
    </message>
    <message>
        <source>打开菜单</source>
        <translation>Open menu</translation>
    </message>
</context>
<context>
    <name>AddDeviceDialog</name>
    <message>
        <source>添加设备</source>
        <translation>AddDevice</translation>
    </message>
    <message>
        <source>序列号：</source>
        <translation>SN:</translation>
    </message>
    <message>
        <source>识别码：</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>设备名</source>
        <translation>DeviceName</translation>
    </message>
    <message>
        <source>分  组：</source>
        <translation>Group:</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>AgreementWidget</name>
    <message>
        <source>注册条款</source>
        <translation>terms</translation>
    </message>
    <message>
        <source>&lt;!DOCTYPE HTML PUBLIC &quot;-//W3C//DTD HTML 4.0//EN&quot; &quot;http://www.w3.org/TR/REC-html40/strict.dtd&quot;&gt;
&lt;html&gt;&lt;head&gt;&lt;meta name=&quot;qrichtext&quot; content=&quot;1&quot; /&gt;&lt;/head&gt;&lt;body&gt;
&lt;p align=&quot;center&quot;&gt;&lt;span style=&quot; font-size:12pt; font-weight:600;&quot;&gt;Velmora 云服务用户注册条款&lt;/span&gt;&lt;/p&gt;
&lt;p&gt;欢迎注册 Velmora 云服务。请您在注册前仔细阅读以下条款，注册即表示您已阅读并同意本条款的全部内容。&lt;/p&gt;
&lt;p&gt;&lt;b&gt;一、账号&lt;/b&gt;&lt;br /&gt;您应使用本人的手机号或邮箱注册，并妥善保管账号和密码。因您保管不善造成的损失由您自行承担。&lt;/p&gt;
&lt;p&gt;&lt;b&gt;二、使用规范&lt;/b&gt;&lt;br /&gt;您应遵守法律法规，不得利用本服务从事任何违法活动，不得干扰本服务的正常运行。&lt;/p&gt;
&lt;p&gt;&lt;b&gt;三、设备与数据&lt;/b&gt;&lt;br /&gt;您绑定到账号的设备及其数据仅用于向您提供远程访问、报警和数据查询等服务。我们将采取合理措施保护您的数据安全。&lt;/p&gt;
&lt;p&gt;&lt;b&gt;四、服务变更&lt;/b&gt;&lt;br /&gt;我们可能根据业务需要调整服务内容，并会以适当方式通知您。&lt;/p&gt;
&lt;p&gt;&lt;b&gt;五、其他&lt;/b&gt;&lt;br /&gt;本条款的解释和修订权归服务提供方所有。&lt;/p&gt;
&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;!DOCTYPE HTML PUBLIC &quot;-//W3C//DTD HTML 4.0//EN&quot; &quot;http://www.w3.org/TR/REC-html40/strict.dtd&quot;&gt;
&lt;html&gt;&lt;head&gt;&lt;meta name=&quot;qrichtext&quot; content=&quot;1&quot; /&gt;&lt;/head&gt;&lt;body&gt;
&lt;p align=&quot;center&quot;&gt;&lt;span style=&quot; font-size:12pt; font-weight:600;&quot;&gt;Velmora Cloud Service Terms of Registration&lt;/span&gt;&lt;/p&gt;
&lt;p&gt;Welcome to the Velmora cloud service. Please read the following terms carefully before you register; by registering you confirm that you have read and accept all of them.&lt;/p&gt;
&lt;p&gt;&lt;b&gt;1. Account&lt;/b&gt;&lt;br /&gt;Register with your own phone number or email address and keep your account and password safe. You bear any loss caused by careless keeping.&lt;/p&gt;
&lt;p&gt;&lt;b&gt;2. Use&lt;/b&gt;&lt;br /&gt;You shall obey the laws and regulations, shall not use the service for any illegal activity and shall not disturb its normal operation.&lt;/p&gt;
&lt;p&gt;&lt;b&gt;3. Devices and data&lt;/b&gt;&lt;br /&gt;The devices bound to your account and their data are used only to provide you with remote access, alarms, data queries and similar services. We take reasonable measures to keep your data safe.&lt;/p&gt;
&lt;p&gt;&lt;b&gt;4. Changes to the service&lt;/b&gt;&lt;br /&gt;We may adjust the service as the business requires and will inform you in a suitable way.&lt;/p&gt;
&lt;p&gt;&lt;b&gt;5. Other&lt;/b&gt;&lt;br /&gt;The service provider reserves the right to interpret and revise these terms.&lt;/p&gt;
&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
</context>
<context>
    <name>AlarmInfo</name>
    <message>
        <source>温度过高</source>
        <translation>temperature is too high</translation>
    </message>
</context>
<context>
    <name>AlarmItemWidget</name>
    <message>
        <source>确认告警</source>
        <translation>confirm warming</translation>
    </message>
    <message>
        <source>一级</source>
        <translation>Level 1</translation>
    </message>
    <message>
        <source>温度过高</source>
        <translation>Temperature too high</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>confirm</translation>
    </message>
</context>
<context>
    <name>AlarmOperatorDialog</name>
    <message>
        <source>报警管理</source>
        <translation>Warning Manage</translation>
    </message>
    <message>
        <source>列表</source>
        <translation>List</translation>
    </message>
    <message>
        <source>分组</source>
        <translation>Group</translation>
    </message>
    <message>
        <source>按序列号</source>
        <translation>sort by SN</translation>
    </message>
    <message>
        <source>按告警数</source>
        <translation>sort by warnings</translation>
    </message>
    <message>
        <source>不自动排序</source>
        <translation>not sort</translation>
    </message>
</context>
<context>
    <name>AlarmTreeItem</name>
    <message>
        <source>一级</source>
        <translation>Level 1</translation>
    </message>
    <message>
        <source>二级</source>
        <translation>Level 2</translation>
    </message>
    <message>
        <source>三级</source>
        <translation>Level 3</translation>
    </message>
</context>
<context>
    <name>BusinessOperator</name>
    <message>
        <source>任务失败</source>
        <translation>task failed</translation>
    </message>
    <message>
        <source>任务成功</source>
        <translation>task succeeded</translation>
    </message>
    <message>
        <source>取消操作</source>
        <translation>cancel</translation>
    </message>
</context>
<context>
    <name>ClientRequest</name>
    <message>
        <source>json结构中不包含键</source>
        <translation>JSON struct does not contain a key</translation>
    </message>
    <message>
        <source>取消请求！</source>
        <translation>Cancel!</translation>
    </message>
    <message>
        <source>您的账号在其他设备登录，您已被迫下线</source>
        <translation>your account was signed in on another device and you were forced offline</translation>
    </message>
    <message>
        <source>文件被占用，无法写入文件</source>
        <translation>file in use, unable to write</translation>
    </message>
    <message>
        <source>无法能提取文件名</source>
        <translation>cannot get the file name</translation>
    </message>
    <message>
        <source>未知的文本类型</source>
        <translation>Unknown file type</translation>
    </message>
    <message>
        <source>未设置下载目录</source>
        <translation>no download folder set</translation>
    </message>
    <message>
        <source>网络应答数据流格式有误</source>
        <translation>network answer data error</translation>
    </message>
    <message>
        <source>网络应答数据流格式有误-接收的数据格式不是JsonObject</source>
        <translation>network answer data error, not a JSON object</translation>
    </message>
    <message>
        <source>网络应答数据过大：超过%1 MiB</source>
        <translation>network answer too large: over %1 MiB</translation>
    </message>
    <message>
        <source>请求超时！</source>
        <translation>Request timeout</translation>
    </message>
</context>
<context>
    <name>CloundConfigurationFileWidget</name>
    <message>
        <source>创建时间</source>
        <translation>Created Time</translation>
    </message>
    <message>
        <source>文件名</source>
        <translation>File Name</translation>
    </message>
    <message>
        <source>文件描述</source>
        <translation>File Describe</translation>
    </message>
</context>
<context>
    <name>CloundFileWidget</name>
    <message>
        <source>云文件</source>
        <translation>YunFile</translation>
    </message>
    <message>
        <source>系列</source>
        <translation>Series</translation>
    </message>
    <message>
        <source>文件名</source>
        <translation>File Name</translation>
    </message>
    <message>
        <source>创建时间</source>
        <translation>Created Time</translation>
    </message>
    <message>
        <source>文件描述</source>
        <translation>File Describe</translation>
    </message>
</context>
<context>
    <name>DataBase</name>
    <message>
        <source>打开数据库失败：</source>
        <translation>failed to open the database: </translation>
    </message>
    <message>
        <source>数据库初始化失败！</source>
        <translation>database initialisation failed!</translation>
    </message>
    <message>
        <source>无法建立数据库连接！</source>
        <translation>unable to establish a database connection!</translation>
    </message>
    <message>
        <source>驱动%1不存在！</source>
        <translation>driver %1 does not exist!</translation>
    </message>
</context>
<context>
    <name>DataTypeManager</name>
    <message>
        <source>16位BCD正整数</source>
        <translation>BCD16</translation>
    </message>
    <message>
        <source>16位整数</source>
        <translation>Int16</translation>
    </message>
    <message>
        <source>16位正整数</source>
        <translation>UInt16</translation>
    </message>
    <message>
        <source>32位BCD正整数</source>
        <translation>BCD32</translation>
    </message>
    <message>
        <source>32位整数</source>
        <translation>Int32I</translation>
    </message>
    <message>
        <source>32位正整数</source>
        <translation>UInt32</translation>
    </message>
    <message>
        <source>32位浮点数</source>
        <translation>Float32</translation>
    </message>
    <message>
        <source>布尔值</source>
        <translation>Bool</translation>
    </message>
</context>
<context>
    <name>DebugView</name>
    <message>
        <source>消息</source>
        <translation>messages</translation>
    </message>
    <message>
        <source>清空</source>
        <translation>clear</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>warnings</translation>
    </message>
    <message>
        <source>调试信息捕获</source>
        <translation>debug capture</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>errors</translation>
    </message>
</context>
<context>
    <name>DeviceEditDialog</name>
    <message>
        <source>序列号：</source>
        <translation>SN:</translation>
    </message>
    <message>
        <source>分组：</source>
        <translation>Group:</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>DeviceInfoWidget</name>
    <message>
        <source>重命名称</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>是否置顶</source>
        <translation>OnTop</translation>
    </message>
    <message>
        <source>等级：所有者</source>
        <translation>Level: Owner</translation>
    </message>
    <message>
        <source>SIM卡</source>
        <translation>SIM Card</translation>
    </message>
    <message>
        <source>网络状态</source>
        <translation>NetState</translation>
    </message>
    <message>
        <source>告警数目</source>
        <translation>Warnings</translation>
    </message>
    <message>
        <source>当前位置</source>
        <translation>Location</translation>
    </message>
    <message>
        <source>激活时间</source>
        <translation>ActivedTime</translation>
    </message>
    <message>
        <source>到期时间</source>
        <translation>Expiry Time</translation>
    </message>
    <message>
        <source>离线时间</source>
        <translation>OfflineTime</translation>
    </message>
    <message>
        <source>上线时间</source>
        <translation>OnlineTime</translation>
    </message>
    <message>
        <source>设备SN</source>
        <translation>DeviceSN</translation>
    </message>
    <message>
        <source>共享人数</source>
        <translation>SharePeoples</translation>
    </message>
    <message>
        <source>所在分组</source>
        <translation>Group</translation>
    </message>
    <message>
        <source>固件版本</source>
        <translation>FirmwareVersion</translation>
    </message>
    <message>
        <source>%1年%2月%3日</source>
        <translation>%2/%3/%1</translation>
    </message>
    <message>
        <source>等级：所有</source>
        <translation>Level: Owner</translation>
    </message>
    <message>
        <source>等级：共享</source>
        <translation>Level: Shared</translation>
    </message>
    <message>
        <source>等级：管理</source>
        <translation>Level: Manager</translation>
    </message>
    <message>
        <source>等级：观察</source>
        <translation>Level: Observer</translation>
    </message>
    <message>
        <source>修改设备名</source>
        <translation>Change DeviceName</translation>
    </message>
    <message>
        <source>请输入新的设备名</source>
        <translation>Please Input New Device Name</translation>
    </message>
</context>
<context>
    <name>DeviceManager</name>
    <message>
        <source>(%1个)</source>
        <translation>%1</translation>
    </message>
    <message>
        <source>分享设备</source>
        <translation>Share Device</translation>
    </message>
    <message>
        <source>移交设备</source>
        <translation>Transfer Device</translation>
    </message>
</context>
<context>
    <name>DeviceObjectManager</name>
    <message>
        <source>上下载校验</source>
        <translation>Check Updownload</translation>
    </message>
    <message>
        <source>云组态校验</source>
        <translation>Check CloudConfig</translation>
    </message>
    <message>
        <source>密码错误！！！</source>
        <translation>Password uncorrect!</translation>
    </message>
    <message>
        <source>该设备不允许上下载</source>
        <translation>Device don&apos;t allow updown</translation>
    </message>
    <message>
        <source>请输入上下载密码:</source>
        <translation>Please Input Password</translation>
    </message>
    <message>
        <source>请输入组态密码：</source>
        <translation>Please Input Password</translation>
    </message>
</context>
<context>
    <name>DeviceReplaceWidget</name>
    <message>
        <source>设备替换</source>
        <translation>Device replace</translation>
    </message>
    <message>
        <source>原设备序列号：</source>
        <translation>Old Device SN:</translation>
    </message>
    <message>
        <source>新设备序列号：</source>
        <translation>New Device SN:</translation>
    </message>
    <message>
        <source>新设备识别码：</source>
        <translation>New Device Code:</translation>
    </message>
    <message>
        <source>替换</source>
        <translation>Replace</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>DeviceTreeGroupItemWidget</name>
    <message>
        <source>序列号</source>
        <translation>SN</translation>
    </message>
</context>
<context>
    <name>DeviceTreeWidget</name>
    <message>
        <source>序列号或识别码为空，请重试</source>
        <translation>The SN or the code is empty, please try again</translation>
    </message>
    <message>
        <source>修改设备名</source>
        <translation>Change Device Name</translation>
    </message>
    <message>
        <source>请输入新的设备名</source>
        <translation>Please Input new Device Name</translation>
    </message>
    <message>
        <source>更改分组</source>
        <translation>Change Group</translation>
    </message>
    <message>
        <source>请选择新的分组</source>
        <translation>Please choose new group</translation>
    </message>
    <message>
        <source>分组列表中为找到分组“%1”</source>
        <translation>GroupList find group %1</translation>
    </message>
    <message>
        <source>添加分组</source>
        <translation>AddGroup</translation>
    </message>
    <message>
        <source>请输入新的分组名</source>
        <translation>Please Input New Group Name</translation>
    </message>
    <message>
        <source>不能使用已有分组名添加分组</source>
        <translation>Can&apos;t use the exited name</translation>
    </message>
    <message>
        <source>修改分组</source>
        <translation>Change Group</translation>
    </message>
    <message>
        <source>请输入修改后的分组名</source>
        <translation>Please input the changed group name</translation>
    </message>
    <message>
        <source>不能使用已有分组名重命名</source>
        <translation>Can&apos;t use the exited group name</translation>
    </message>
</context>
<context>
    <name>DeviceTreeWidgetOperator</name>
    <message>
        <source>新设备</source>
        <translation>New Device</translation>
    </message>
    <message>
        <source>分组名设置</source>
        <translation>Set group name</translation>
    </message>
    <message>
        <source>移动分组</source>
        <translation>Move group</translation>
    </message>
</context>
<context>
    <name>FileBrowserWidget</name>
    <message>
        <source>选择文件</source>
        <translation>Choose file</translation>
    </message>
    <message>
        <source>HMI组态(*.qxz)</source>
        <translation>HMI configuration(*.qxz)</translation>
    </message>
    <message>
        <source>HMI组态(*.bin)</source>
        <translation>HMI configuration(*.bin)</translation>
    </message>
    <message>
        <source>QX配方(*.csv)</source>
        <translation>QX recipe(*.csv)</translation>
    </message>
    <message>
        <source>VL配方(*.bin *.csv)</source>
        <translation>VL recipe(*.bin *.csv)</translation>
    </message>
    <message>
        <source>HMI组态(*.qxr)</source>
        <translation>HMI Config(*.qxr)</translation>
    </message>
    <message>
        <source>HMI组态(*.vlr)</source>
        <translation>HMI Config(*.vlr)</translation>
    </message>
    <message>
        <source>QX日志(*.zip)</source>
        <translation>QX Record(*.zip)</translation>
    </message>
    <message>
        <source>VL日志(*.csv)</source>
        <translation>VL Record(*.csv)</translation>
    </message>
    <message>
        <source>配方(*.csv)</source>
        <translation>Recipe(*.csv)</translation>
    </message>
    <message>
        <source>VL配方(*.bin)</source>
        <translation>VL recipe(*.bin)</translation>
    </message>
    <message>
        <source>所选文件不是配方CSV文件：%1</source>
        <translation>The chosen file is not a recipe CSV file: %1</translation>
    </message>
    <message>
        <source>配方文件无法写入：%1</source>
        <translation>The recipe file cannot be written: %1</translation>
    </message>
    <message>
        <source>浏览文件</source>
        <translation>Browse file</translation>
    </message>
    <message>
        <source>选择存储文件路径</source>
        <translation>File Save Path</translation>
    </message>
    <message>
        <source>选择文件路径</source>
        <translation>Choose File Path</translation>
    </message>
</context>
<context>
    <name>FileListWidget</name>
    <message>
        <source>文件名</source>
        <translation>File Name</translation>
    </message>
    <message>
        <source>创建时间</source>
        <translation>Created Time</translation>
    </message>
    <message>
        <source>文件大小</source>
        <translation>File Size</translation>
    </message>
    <message>
        <source>状态/类型</source>
        <translation>Status/Type</translation>
    </message>
    <message>
        <source>文件描述</source>
        <translation>File Describe</translation>
    </message>
    <message>
        <source>上传文件</source>
        <translation>Upload File</translation>
    </message>
    <message>
        <source>文件夹</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>选取上传文件</source>
        <translation>Choose Upload File</translation>
    </message>
</context>
<context>
    <name>FilePathTreeWidget</name>
    <message>
        <source>新建文件夹</source>
        <translation>New Folder</translation>
    </message>
    <message>
        <source>请输入文件名</source>
        <translation>Please input filename</translation>
    </message>
</context>
<context>
    <name>FileProcessOperator</name>
    <message>
        <source>任务失败</source>
        <translation>task failed</translation>
    </message>
    <message>
        <source>文件转换失败</source>
        <translation>File translate failed</translation>
    </message>
    <message>
        <source>数据库文件为空</source>
        <translation>Database is empty</translation>
    </message>
    <message>
        <source>任务完成</source>
        <translation>Task Finish</translation>
    </message>
    <message>
        <source>网络连接异常</source>
        <translation>Network connection error</translation>
    </message>
</context>
<context>
    <name>FileType</name>
    <message>
        <source>HMI组态</source>
        <translation>HMI Config</translation>
    </message>
    <message>
        <source>PLC程序</source>
        <translation>PLC Program</translation>
    </message>
    <message>
        <source>云组态</source>
        <translation>Yun Config</translation>
    </message>
    <message>
        <source>历史数据</source>
        <translation>HistoryData</translation>
    </message>
    <message>
        <source>报警</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>日志</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>未定义</source>
        <translation>Undefine</translation>
    </message>
    <message>
        <source>配方</source>
        <translation>Recipe</translation>
    </message>
</context>
<context>
    <name>FileUnCompressThread</name>
    <message>
        <source>结束记录的注释没有在文件末尾结束</source>
        <translation>the end record&apos;s comment does not end at the end of the file</translation>
    </message>
    <message>
        <source>zip64 定位记录所指的位置没有 zip64 结束记录（zip64 压缩包前面不能有多余的字节）</source>
        <translation>the zip64 locator points to no zip64 end record (a zip64 archive cannot have bytes in front of it)</translation>
    </message>
    <message>
        <source>结束记录的磁盘编号或条目数不一致</source>
        <translation>the end record&apos;s disk numbers or entry counts disagree</translation>
    </message>
    <message>
        <source>条目数为 %1 时读取会越过目录的结尾</source>
        <translation>with an entry count of %1 the reader runs past the end of the directory</translation>
    </message>
    <message>
        <source>解压库读到的目录与检查过的目录不同（条目 %1）</source>
        <translation>the unpacker reads another directory than the one checked (entry %1)</translation>
    </message>
</context>
<context>
    <name>GroupNameEditDialog</name>
    <message>
        <source>组名编辑</source>
        <translation>GroupName</translation>
    </message>
    <message>
        <source>分组名：</source>
        <translation>GroupName</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>HistoricalDataExportOperator</name>
    <message>
        <source>文件打开失败</source>
        <translation>File open failed</translation>
    </message>
    <message>
        <source>数据模型指针为空</source>
        <translation>Data pointer is null</translation>
    </message>
    <message>
        <source>文件写入失败</source>
        <translation>File write failed</translation>
    </message>
</context>
<context>
    <name>HistoricalDataModelPrivate</name>
    <message>
        <source>日期</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
</context>
<context>
    <name>HistoricalDataTableWidget</name>
    <message>
        <source>日期</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
</context>
<context>
    <name>HistoricalWidget</name>
    <message>
        <source>查找文件</source>
        <translation>Look for file</translation>
    </message>
    <message>
        <source>时间范围不应超过%1天，请修改后重试</source>
        <translation>The time range can&apos;t exeed %1 days,please try again.</translation>
    </message>
    <message>
        <source>第%1页</source>
        <translation>%1 P</translation>
    </message>
    <message>
        <source>加载并导出表格数据</source>
        <translation>Loading and Exporting Form Data</translation>
    </message>
    <message>
        <source>导出表格数据</source>
        <translation>Export Form</translation>
    </message>
    <message>
        <source>表格数据导出成功</source>
        <translation>Export Form Succeed</translation>
    </message>
    <message>
        <source>上一页</source>
        <translation>LastPage</translation>
    </message>
    <message>
        <source>下一页</source>
        <translation>NextPage</translation>
    </message>
    <message>
        <source>保存为图片</source>
        <translation>SavePicture</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>加载所有未加载完的数据并导出表格</source>
        <translation>Export All</translation>
    </message>
    <message>
        <source>历史数据</source>
        <translation>History Data</translation>
    </message>
    <message>
        <source>在配置（变量、时间范围）变更时，是否自动刷新数据</source>
        <translation>Refresh the data automatically when the variables or the time range change</translation>
    </message>
    <message>
        <source>导出当前已加载表格</source>
        <translation>Export the loaded table</translation>
    </message>
    <message>
        <source>导出所有</source>
        <translation>ExportAll</translation>
    </message>
    <message>
        <source>导出表格</source>
        <translation>EcportCurrent</translation>
    </message>
    <message>
        <source>当前日期</source>
        <translation>CurrentTime</translation>
    </message>
    <message>
        <source>打印</source>
        <translation>Print</translation>
    </message>
    <message>
        <source>打印预览</source>
        <translation>Preprint</translation>
    </message>
    <message>
        <source>曲线图</source>
        <translation>Charts</translation>
    </message>
    <message>
        <source>最后页</source>
        <translation>LastPage</translation>
    </message>
    <message>
        <source>点击后将清空原有数据，并根据新的配置获取新的数据</source>
        <translation>Clears the data and fetches it again for the new settings</translation>
    </message>
    <message>
        <source>第1页</source>
        <translation>FirstPage</translation>
    </message>
    <message>
        <source>第一页</source>
        <translation>FirstPage</translation>
    </message>
    <message>
        <source>终止时间</source>
        <translation>EndTime</translation>
    </message>
    <message>
        <source>自动刷新</source>
        <translation>Auto Update</translation>
    </message>
    <message>
        <source>表格</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>表格2</source>
        <translation>Form2</translation>
    </message>
    <message>
        <source>起始时间</source>
        <translation>StartTime</translation>
    </message>
    <message>
        <source>跳转到指定日期</source>
        <translation>Jump to define datetime</translation>
    </message>
</context>
<context>
    <name>InputDialog</name>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>记住密码</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>软键盘</source>
        <translation>keyboard</translation>
    </message>
</context>
<context>
    <name>InternetDeviceItemWidget</name>
    <message>
        <source>设备名</source>
        <translation>DeviceName</translation>
    </message>
    <message>
        <source>序列号</source>
        <translation>SN</translation>
    </message>
    <message>
        <source>更多功能</source>
        <translation>More Function</translation>
    </message>
    <message>
        <source>设备信息</source>
        <translation>DeviceInfo</translation>
    </message>
    <message>
        <source>上载/下载</source>
        <translation>UpDownLoad</translation>
    </message>
    <message>
        <source>云组态</source>
        <translation>Yun</translation>
    </message>
    <message>
        <source>位置</source>
        <translation>Location</translation>
    </message>
    <message>
        <source>报警</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>移交</source>
        <translation>Transfer</translation>
    </message>
    <message>
        <source>共享</source>
        <translation>Share</translation>
    </message>
    <message>
        <source>替换</source>
        <translation>Replace</translation>
    </message>
    <message>
        <source>历史数据</source>
        <translation>Hisdata</translation>
    </message>
    <message>
        <source>PLC下载助手</source>
        <translation>PlcTool</translation>
    </message>
    <message>
        <source>摄像头</source>
        <translation>Camera</translation>
    </message>
</context>
<context>
    <name>InternetDeviceTreeItem2</name>
    <message>
        <source>暂停使用地图功能</source>
        <translation>The map is unavailable for now</translation>
    </message>
    <message>
        <source>请确认是否删除设备？</source>
        <translation>Please Confirm to Delete Device?</translation>
    </message>
    <message>
        <source>VNC 组件未初始化</source>
        <translation>The VNC component is not initialised</translation>
    </message>
    <message>
        <source>VNC通道创建初始化失败</source>
        <translation>VNC Tunnel Init Failed</translation>
    </message>
    <message>
        <source>VNC通道创建失败%1,请检查配置</source>
        <translation>VNC Tunnel Created Failed %1</translation>
    </message>
    <message>
        <source>通道创建成功，请确认打开VNC进程窗口</source>
        <translation>Tunnel Create succeed, confirm to open VNC ShowWindow</translation>
    </message>
    <message>
        <source>未找到VNC查看程序：%1</source>
        <translation>No VNC viewer found: %1</translation>
    </message>
</context>
<context>
    <name>InternetDeviceTreeItemLite</name>
    <message>
        <source>设备信息</source>
        <translation>DeviceInfo</translation>
    </message>
    <message>
        <source>云组态</source>
        <translation>Yun</translation>
    </message>
    <message>
        <source>上传/下载</source>
        <translation>UpDownLoad</translation>
    </message>
    <message>
        <source>报警</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>历史数据</source>
        <translation>Hisdata</translation>
    </message>
    <message>
        <source>PLC下载助手</source>
        <translation>PlcTool</translation>
    </message>
    <message>
        <source>视频</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>共享</source>
        <translation>Share</translation>
    </message>
    <message>
        <source>移交</source>
        <translation>Transfer</translation>
    </message>
    <message>
        <source>替换设备</source>
        <translation>Replace Device</translation>
    </message>
    <message>
        <source>删除设备</source>
        <translation>Delete Device</translation>
    </message>
    <message>
        <source>未命名设备（请命名）</source>
        <translation>Unnamed device (please name it)</translation>
    </message>
    <message>
        <source>该设备名称为空，请右键重命名</source>
        <translation>This device has no name, right-click to rename it</translation>
    </message>
    <message>
        <source>告警数：%1</source>
        <translation>Warnings: %1</translation>
    </message>
    <message>
        <source>验证云组态</source>
        <translation>Verifying the cloud project</translation>
    </message>
    <message>
        <source>云组态验证失败，请稍后重试</source>
        <translation>The cloud project could not be verified, please try again later</translation>
    </message>
    <message>
        <source>请确认是否删除设备？</source>
        <translation>Please Confirm to Delete Device?</translation>
    </message>
    <message>
        <source>VNC 组件未初始化</source>
        <translation>The VNC component is not initialised</translation>
    </message>
    <message>
        <source>VNC通道创建初始化失败</source>
        <translation>VNC Tunnel Init Failed</translation>
    </message>
    <message>
        <source>VNC通道创建失败%1,请检查配置</source>
        <translation>VNC Tunnel Created Failed %1</translation>
    </message>
    <message>
        <source>通道创建成功，请确认打开VNC进程窗口</source>
        <translation>Tunnel Create succeed, confirm to open VNC ShowWindow</translation>
    </message>
    <message>
        <source>未找到VNC查看程序：%1</source>
        <translation>No VNC viewer found: %1</translation>
    </message>
</context>
<context>
    <name>InternetMainWindow</name>
    <message>
        <source>远程主界面</source>
        <translation>Main</translation>
    </message>
    <message>
        <source>用户昵称</source>
        <translation>Nickname</translation>
    </message>
    <message>
        <source>手机号/邮箱</source>
        <translation>Cellphone/E-mail</translation>
    </message>
    <message>
        <source>搜索已有设备</source>
        <translation>Search devices</translation>
    </message>
    <message>
        <source>主页</source>
        <translation>Home</translation>
    </message>
    <message>
        <source>显示主页面</source>
        <translation>Show the home page</translation>
    </message>
    <message>
        <source>批量</source>
        <translation>Batch</translation>
    </message>
    <message>
        <source>显示批量操作页面</source>
        <translation>Show the batch page</translation>
    </message>
    <message>
        <source>查看</source>
        <translation>See</translation>
    </message>
    <message>
        <source>查看所有在线设备报警</source>
        <translation>See the alarms of all online devices</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>列表</source>
        <translation>List</translation>
    </message>
    <message>
        <source>分组</source>
        <translation>Group</translation>
    </message>
    <message>
        <source>选取</source>
        <translation>Select</translation>
    </message>
    <message>
        <source>进行选取操作</source>
        <translation>Select devices</translation>
    </message>
    <message>
        <source>操作</source>
        <translation>Operate</translation>
    </message>
    <message>
        <source>对已选项进行批量操作</source>
        <translation>Operate on the checked devices</translation>
    </message>
    <message>
        <source>按设备名</source>
        <translation>by name</translation>
    </message>
    <message>
        <source>按序列号</source>
        <translation>by SN</translation>
    </message>
    <message>
        <source>按告警数</source>
        <translation>by warnings</translation>
    </message>
    <message>
        <source>不排序</source>
        <translation>Unsort</translation>
    </message>
    <message>
        <source>添加设备</source>
        <translation>Add Device</translation>
    </message>
    <message>
        <source>菜单</source>
        <translation>Menu</translation>
    </message>
    <message>
        <source>打开菜单</source>
        <translation>Open the menu</translation>
    </message>
    <message>
        <source>地图</source>
        <translation>Map</translation>
    </message>
    <message>
        <source>打开在线设备分布地图</source>
        <translation>Open the map of online devices</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>添加设备/分组</source>
        <translation>Add a device or a group</translation>
    </message>
    <message>
        <source>上传</source>
        <translation>Upload</translation>
    </message>
    <message>
        <source>上传文件到云端</source>
        <translation>Upload files to the cloud</translation>
    </message>
    <message>
        <source>手动输入</source>
        <translation>Enter by hand</translation>
    </message>
    <message>
        <source>识别二维码</source>
        <translation>Read a QR code</translation>
    </message>
    <message>
        <source>使用设备二维码图片进行设备添加</source>
        <translation>Add a device from the picture of its QR code</translation>
    </message>
    <message>
        <source>从文件导入</source>
        <translation>Import from a file</translation>
    </message>
    <message>
        <source>从CSV文件导入设备列表</source>
        <translation>Import the device list from a CSV file</translation>
    </message>
    <message>
        <source>全选</source>
        <translation>Select All</translation>
    </message>
    <message>
        <source>勾选列表中所有设备</source>
        <translation>Check every device of the list</translation>
    </message>
    <message>
        <source>全不选</source>
        <translation>Select None</translation>
    </message>
    <message>
        <source>取消列表中设备的勾选状态</source>
        <translation>Uncheck every device of the list</translation>
    </message>
    <message>
        <source>反选</source>
        <translation>Invert</translation>
    </message>
    <message>
        <source>翻转列表中设备的勾选状态</source>
        <translation>Invert the check marks of the list</translation>
    </message>
    <message>
        <source>云组态</source>
        <translation>Cloud</translation>
    </message>
    <message>
        <source>VNC</source>
        <translation>VNC</translation>
    </message>
    <message>
        <source>位置</source>
        <translation>Location</translation>
    </message>
    <message>
        <source>在地图上显示设备位置</source>
        <translation>Show the devices on the map</translation>
    </message>
    <message>
        <source>报警</source>
        <translation>Alarms</translation>
    </message>
    <message>
        <source>共享</source>
        <translation>Share</translation>
    </message>
    <message>
        <source>移交</source>
        <translation>Hand over</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>上传到维墨云</source>
        <translation>Upload to the Velmora cloud</translation>
    </message>
    <message>
        <source>上传云组态</source>
        <translation>Upload cloud screens</translation>
    </message>
    <message>
        <source>神秘用户</source>
        <translation>User</translation>
    </message>
    <message>
        <source>你绝对开挂了</source>
        <translation>Account</translation>
    </message>
    <message>
        <source>查看所有在线设备报警信息</source>
        <translation>Search all online devices information</translation>
    </message>
    <message>
        <source>批量操作</source>
        <translation>Batch Operations</translation>
    </message>
    <message>
        <source>PLC下载助手（独立程序）</source>
        <translation>PLC Download Assistant (separate program)</translation>
    </message>
    <message>
        <source>启动 PLC 下载助手子程序；由程序目录下 Pelcast.ini 中 [Pelcast] 键 plcAssistantBackend 决定（orbelnet=OrbelnetPLCTool，zent=Pelcast，未配置时默认 Pelcast）。</source>
        <translation>Starts the PLC download assistant; the key plcAssistantBackend of [Pelcast] in Pelcast.ini of the program folder chooses it (orbelnet=OrbelnetPLCTool, zent=Pelcast, Pelcast when not set).</translation>
    </message>
    <message>
        <source>该功能暂停使用，无法显示地图</source>
        <translation>This function is suspended; the map cannot be shown.</translation>
    </message>
    <message>
        <source>选取二维码</source>
        <translation>Choose QR-code</translation>
    </message>
    <message>
        <source>没有在线设备，不能打开OPC插件</source>
        <translation>No device is online; the OPC plug-in cannot be opened.</translation>
    </message>
</context>
<context>
    <name>KeyPointItem</name>
    <message>
        <source>关键</source>
        <translation>Key</translation>
    </message>
</context>
<context>
    <name>LANDeviceItemWidget</name>
    <message>
        <source>设备名</source>
        <translation>DeviceName</translation>
    </message>
    <message>
        <source>IP地址</source>
        <translation>IP Address</translation>
    </message>
    <message>
        <source>设备状态</source>
        <translation>Device State</translation>
    </message>
    <message>
        <source>刷新状态</source>
        <translation>Refresh State</translation>
    </message>
    <message>
        <source>上载/下载</source>
        <translation>Up and Down</translation>
    </message>
    <message>
        <source>云组态</source>
        <translation>Yun</translation>
    </message>
    <message>
        <source>云组态显示</source>
        <translation>Show Cloud Project</translation>
    </message>
</context>
<context>
    <name>LANDeviceTreeItem</name>
    <message>
        <source>未找到VNC查看程序：%1</source>
        <translation>No VNC viewer found: %1</translation>
    </message>
    <message>
        <source>测试连接成功</source>
        <translation>Connection test succeeded</translation>
    </message>
</context>
<context>
    <name>LANMainWindow</name>
    <message>
        <source>添加项</source>
        <translation>AddItem</translation>
    </message>
    <message>
        <source>搜索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>搜索已有设备</source>
        <translation>Search devices</translation>
    </message>
    <message>
        <source>主页</source>
        <translation>Home</translation>
    </message>
    <message>
        <source>批量</source>
        <translation>Batch</translation>
    </message>
    <message>
        <source>查看</source>
        <translation>See</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>列表</source>
        <translation>List</translation>
    </message>
    <message>
        <source>分组</source>
        <translation>Group</translation>
    </message>
    <message>
        <source>不排序</source>
        <translation>Unsort</translation>
    </message>
    <message>
        <source>菜单</source>
        <translation>Menu</translation>
    </message>
    <message>
        <source>地图</source>
        <translation>Map</translation>
    </message>
    <message>
        <source>上传</source>
        <translation>Upload</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>局域网管理</source>
        <translation>LAN Manager</translation>
    </message>
    <message>
        <source>按告警数</source>
        <translation>by warnings</translation>
    </message>
    <message>
        <source>按序列号</source>
        <translation>by SN</translation>
    </message>
    <message>
        <source>显示已选项云组态</source>
        <translation>Show the checked cloud configurations</translation>
    </message>
    <message>
        <source>设备名称号或IP地址不正确，请重试</source>
        <translation>Wrong device name or IP address, please try again</translation>
    </message>
</context>
<context>
    <name>LayoutMainWindow</name>
    <message>
        <source>远程监控</source>
        <translation>Remote Monitoring</translation>
    </message>
    <message>
        <source>布局模式</source>
        <translation>Layout Mode</translation>
    </message>
    <message>
        <source>切换至布局模式</source>
        <translation>Switch to layout mode</translation>
    </message>
    <message>
        <source>自由布局</source>
        <translation>Free Layout</translation>
    </message>
    <message>
        <source>模板布局</source>
        <translation>Template Layout</translation>
    </message>
    <message>
        <source>全屏</source>
        <translation>Full Screen</translation>
    </message>
    <message>
        <source>退出全屏</source>
        <translation>Exit Full Screen</translation>
    </message>
    <message>
        <source>保存当前布局</source>
        <translation>Save Current Layout</translation>
    </message>
    <message>
        <source>加载布局模板</source>
        <translation>Load Layout Template</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>关闭当前组态</source>
        <translation>Close Current Screens</translation>
    </message>
    <message>
        <source>关闭所有组态</source>
        <translation>Close All Screens</translation>
    </message>
    <message>
        <source>监控模式</source>
        <translation>Control Mode</translation>
    </message>
    <message>
        <source>切换至监控模式</source>
        <translation>Switch to control mode</translation>
    </message>
    <message>
        <source>智能布局</source>
        <translation>Auto Layout</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <source>视图</source>
        <translation>View</translation>
    </message>
    <message>
        <source>查看</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>工具</source>
        <translation>Tools</translation>
    </message>
    <message>
        <source>基本</source>
        <translation>Basic</translation>
    </message>
    <message>
        <source>显示</source>
        <translation>Display</translation>
    </message>
    <message>
        <source>保存布局</source>
        <translation>Save Layout</translation>
    </message>
    <message>
        <source>加载布局</source>
        <translation>Load Layout</translation>
    </message>
    <message>
        <source>布局文件 (*.layout)</source>
        <translation>Layout files (*.layout)</translation>
    </message>
</context>
<context>
    <name>LineEditFactory</name>
    <message>
        <source>搜索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>请输入密码</source>
        <translation>Please Input Password</translation>
    </message>
    <message>
        <source>请输入手机号</source>
        <translation>Please input phonenumber</translation>
    </message>
    <message>
        <source>请输入用户名</source>
        <translation>Please Input UserNmae</translation>
    </message>
    <message>
        <source>请输入邮箱</source>
        <translation>Please input email address</translation>
    </message>
    <message>
        <source>请输入验证码</source>
        <translation>Please input Indentify code</translation>
    </message>
</context>
<context>
    <name>LoadingProgress</name>
    <message>
        <source>加载中</source>
        <translation>Loading</translation>
    </message>
    <message>
        <source>设备列表加载中，请稍后...
已加载：0</source>
        <translation>Loading the device list, please wait...
Loaded: 0</translation>
    </message>
    <message>
        <source>设备列表加载中，请稍后...
已加载：%1</source>
        <translation>Loading the device list, please wait...
Loaded: %1</translation>
    </message>
</context>
<context>
    <name>LoginDialog</name>
    <message>
        <source>登录界面</source>
        <translation>Login</translation>
    </message>
    <message>
        <source>远程</source>
        <translation>Remote</translation>
    </message>
    <message>
        <source>局域网</source>
        <translation>LAN</translation>
    </message>
    <message>
        <source>找回密码</source>
        <translation>Foget</translation>
    </message>
    <message>
        <source>记住密码</source>
        <translation>Remember</translation>
    </message>
    <message>
        <source>自动登录</source>
        <translation>Auto Login</translation>
    </message>
    <message>
        <source>用户注册</source>
        <translation>Register</translation>
    </message>
    <message>
        <source>登录</source>
        <translation>Login</translation>
    </message>
    <message>
        <source>手机/邮箱</source>
        <translation>phone/email</translation>
    </message>
    <message>
        <source>系统密钥环不可用，密码不会被记住。</source>
        <translation>The system keyring is not available, the password will not be remembered.</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>切换账号</source>
        <translation>Change Account</translation>
    </message>
    <message>
        <source>语言</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>中文</source>
        <translation>Chinese</translation>
    </message>
    <message>
        <source>英文</source>
        <translation>English</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>打开主界面</source>
        <translation>Open MainWindow</translation>
    </message>
</context>
<context>
    <name>MemoryBlockVariable</name>
    <message>
        <source>16位BCD码</source>
        <translation>BCD16</translation>
    </message>
    <message>
        <source>16位整数</source>
        <translation>Int16</translation>
    </message>
    <message>
        <source>16位正整数</source>
        <translation>Uint16</translation>
    </message>
    <message>
        <source>32位BCD码</source>
        <translation>BCD32</translation>
    </message>
    <message>
        <source>32位整数</source>
        <translation>Int32</translation>
    </message>
    <message>
        <source>32位正整数</source>
        <translation>UInt32</translation>
    </message>
    <message>
        <source>字符</source>
        <translation>Letter</translation>
    </message>
    <message>
        <source>布尔值</source>
        <translation>Bool</translation>
    </message>
    <message>
        <source>无效类型</source>
        <translation>Invalid Type</translation>
    </message>
    <message>
        <source>未知类型</source>
        <translation>Unknow Type</translation>
    </message>
    <message>
        <source>浮点数</source>
        <translation>Float</translation>
    </message>
</context>
<context>
    <name>MessageBox</name>
    <message>
        <source>取消</source>
        <translation>Cencel</translation>
    </message>
    <message>
        <source>应用</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>提醒</source>
        <translation>Tip</translation>
    </message>
    <message>
        <source>知道了</source>
        <translation>I known</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warn</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
</context>
<context>
    <name>MultiLineChartView</name>
    <message>
        <source>保存为图片</source>
        <translation>Save as picture</translation>
    </message>
    <message>
        <source>打印</source>
        <translation>Print</translation>
    </message>
    <message>
        <source>打印浏览</source>
        <translation>Print preview</translation>
    </message>
    <message>
        <source>导出数据</source>
        <translation>Export data</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>值</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>时间: </source>
        <translation>Time: </translation>
    </message>
    <message>
        <source>保存曲线图</source>
        <translation>Save charts</translation>
    </message>
    <message>
        <source>导出曲线数据</source>
        <translation>Export charts</translation>
    </message>
</context>
<context>
    <name>MultiStateButton</name>
    <message>
        <source>请输入状态值</source>
        <translation>Please enter a state</translation>
    </message>
    <message>
        <source>请输入正整数</source>
        <translation>Please enter a positive whole number</translation>
    </message>
</context>
<context>
    <name>NetUploadConfig</name>
    <message>
        <source>UpLoad CloudConfigFile failed %1</source>
        <translation>UpLoad CloudConfigFile failed %1</translation>
    </message>
</context>
<context>
    <name>NumberInput</name>
    <message>
        <source>请输入数值</source>
        <translation>Please enter a value</translation>
    </message>
    <message>
        <source>输入范围不正确</source>
        <translation>The value is out of range</translation>
    </message>
</context>
<context>
    <name>PLCDownloadAssistant</name>
    <message>
        <source>  端口: </source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>HMI已准备就绪</source>
        <translation>HMI is already!</translation>
    </message>
    <message>
        <source>IP地址：</source>
        <translation>IP Address:</translation>
    </message>
    <message>
        <source>PC已创建下载通道</source>
        <translation>Created Tunnel Already</translation>
    </message>
    <message>
        <source>PLC-IP端口</source>
        <translation>PLC-IP/Port</translation>
    </message>
    <message>
        <source>PLC厂家：</source>
        <translation>PLC Factory:</translation>
    </message>
    <message>
        <source>PLC型号：</source>
        <translation>PLC Type:</translation>
    </message>
    <message>
        <source>PLC通信返回超时</source>
        <translation>PLC Test Timeout</translation>
    </message>
    <message>
        <source>PLC通讯返回</source>
        <translation>PLC Communication Test </translation>
    </message>
    <message>
        <source>下位串口信息</source>
        <translation>HMI COM Infor</translation>
    </message>
    <message>
        <source>下位串口：</source>
        <translation>HMI COM:</translation>
    </message>
    <message>
        <source>下位信息：</source>
        <translation>HMI Information</translation>
    </message>
    <message>
        <source>下载串口：</source>
        <translation>Export COM:</translation>
    </message>
    <message>
        <source>停止位：</source>
        <translation>StopBit:</translation>
    </message>
    <message>
        <source>内部串口：</source>
        <translation>Import COM:</translation>
    </message>
    <message>
        <source>创建下载通道</source>
        <translation>Create Tunnel</translation>
    </message>
    <message>
        <source>序 列 号：</source>
        <translation>SN:</translation>
    </message>
    <message>
        <source>数据位：</source>
        <translation>DataBit:</translation>
    </message>
    <message>
        <source>校验码：</source>
        <translation>CheckCode:</translation>
    </message>
    <message>
        <source>正在建立网络连接...</source>
        <translation>Building NetLink</translation>
    </message>
    <message>
        <source>正在断开连接...</source>
        <translation>Breaking Link</translation>
    </message>
    <message>
        <source>正在获取通讯返回</source>
        <translation>Waiting Test Information</translation>
    </message>
    <message>
        <source>正在连接设备...</source>
        <translation>Linking Device</translation>
    </message>
    <message>
        <source>波特率：</source>
        <translation>BAUD:</translation>
    </message>
    <message>
        <source>通讯返回失败！</source>
        <translation>PLC Test Failed!</translation>
    </message>
    <message>
        <source>通讯返回成功！</source>
        <translation>PLC Test OK!</translation>
    </message>
    <message>
        <source>通讯返回未成功！</source>
        <translation>PLC Test Failed!</translation>
    </message>
    <message>
        <source>未找到抓包库 libpcap，请安装 libpcap 后再试。</source>
        <translation>The packet capture library libpcap was not found; install libpcap and try again.</translation>
    </message>
</context>
<context>
    <name>PLCDownloadPassThrough</name>
    <message>
        <source>TunnelSocket错误：</source>
        <translation>TunnelSocket error</translation>
    </message>
</context>
<context>
    <name>ProgressDialog</name>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>QFileOperator</name>
    <message>
        <source>不能把文件夹复制到它自己的子文件夹中！
</source>
        <translation>A folder cannot be copied into its own subfolder!
</translation>
    </message>
    <message>
        <source>文件不存在！
</source>
        <translation>does not exist!
</translation>
    </message>
    <message>
        <source>文件不存在，无法删除！
</source>
        <translation>does not exist, cannot delete!
</translation>
    </message>
    <message>
        <source>文件复制失败！
</source>
        <translation>copy failed!
</translation>
    </message>
    <message>
        <source>文件夹被其他程序占用，无法删除！
</source>
        <translation>folder in use by another program, cannot delete!
</translation>
    </message>
    <message>
        <source>文件被其他程序占用，无法删除！
</source>
        <translation>file in use by another program, cannot delete!
</translation>
    </message>
    <message>
        <source>源文件</source>
        <translation>source</translation>
    </message>
    <message>
        <source>源文件不存在，无法复制！
</source>
        <translation>source does not exist, cannot copy!
</translation>
    </message>
    <message>
        <source>目标文件</source>
        <translation>target</translation>
    </message>
</context>
<context>
    <name>QRCodeWidget</name>
    <message>
        <source>共享管理</source>
        <translation>Operate</translation>
    </message>
    <message>
        <source>用户</source>
        <translation>User</translation>
    </message>
    <message>
        <source>管理员</source>
        <translation>Administrator</translation>
    </message>
    <message>
        <source>访客</source>
        <translation>Visitor</translation>
    </message>
    <message>
        <source>保存为图片</source>
        <translation>Save Picture</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>获取二维码失败！</source>
        <translation>Failed to get the QR code!</translation>
    </message>
    <message>
        <source>保存二维码</source>
        <translation>Save QRCode</translation>
    </message>
    <message>
        <source>分享设备管理 </source>
        <translation>Share Device </translation>
    </message>
</context>
<context>
    <name>ReceiveFromDeviceOperator</name>
    <message>
        <source>请求设备文件</source>
        <translation>Request Device File</translation>
    </message>
    <message>
        <source>网络连接异常</source>
        <translation>Abnormal network connection</translation>
    </message>
    <message>
        <source>等待设备上传</source>
        <translation>Waiting Device Upload</translation>
    </message>
    <message>
        <source>网络数据有误</source>
        <translation>Network Data Error</translation>
    </message>
    <message>
        <source>文件传输失败</source>
        <translation>File transport failed</translation>
    </message>
    <message>
        <source>任务取消</source>
        <translation>Cancel Task</translation>
    </message>
    <message>
        <source>任务进度异常</source>
        <translation>Task Progress Error</translation>
    </message>
    <message>
        <source>正在接收文件</source>
        <translation>Receiving file</translation>
    </message>
    <message>
        <source>超时下载失败</source>
        <translation>Download Timeout Failed</translation>
    </message>
    <message>
        <source>正在转换文件</source>
        <translation>Converting File</translation>
    </message>
    <message>
        <source>任务完成</source>
        <translation>Mission accomplished</translation>
    </message>
    <message>
        <source>文件转换失败</source>
        <translation>File translate failed</translation>
    </message>
</context>
<context>
    <name>RegisterDialog</name>
    <message>
        <source>两次密码输入不一致，请重新输入。</source>
        <translation>Two passwords is not the same, please input password again.</translation>
    </message>
    <message>
        <source>密码应为6-20位数字、字母、下划线及!@#$&amp;的组合。</source>
        <translation>Password should be a combination of 6-20 digits,letters,underscores,and !@#$%&amp;</translation>
    </message>
    <message>
        <source>我已仔细阅读并接受</source>
        <translation>I have read and Accepted</translation>
    </message>
    <message>
        <source>手机注册</source>
        <translation>Phonenumber Register</translation>
    </message>
    <message>
        <source>注册</source>
        <translation>Register</translation>
    </message>
    <message>
        <source>注册条款</source>
        <translation>Terms</translation>
    </message>
    <message>
        <source>用户注册</source>
        <translation>Register</translation>
    </message>
    <message>
        <source>获取</source>
        <translation>Get</translation>
    </message>
    <message>
        <source>请仔细阅读注册条款并接受条款内容后进行注册。</source>
        <translation>Please register a account after  reading the terms and accepted terms.</translation>
    </message>
    <message>
        <source>请再次输入密码</source>
        <translation>Input password again</translation>
    </message>
    <message>
        <source>请输入昵称</source>
        <translation>Input NickName</translation>
    </message>
    <message>
        <source>返回登录</source>
        <translation>Back to Login</translation>
    </message>
    <message>
        <source>邮箱注册</source>
        <translation>Email Register</translation>
    </message>
</context>
<context>
    <name>RegisterDialogPrivate</name>
    <message>
        <source>请输入手机号</source>
        <translation>Input Phonenumber</translation>
    </message>
    <message>
        <source>请输入邮箱</source>
        <translation>Input Email</translation>
    </message>
</context>
<context>
    <name>RegisterOper</name>
    <message>
        <source>注册成功</source>
        <translation>Registe OK</translation>
    </message>
</context>
<context>
    <name>RequestConfigurationOper</name>
    <message>
        <source>组态文件下载超时</source>
        <translation>Configuration file download timed out</translation>
    </message>
    <message>
        <source>组态文件校验失败</source>
        <translation>Configuration file check failed</translation>
    </message>
    <message>
        <source>正在解压文件</source>
        <translation>Extracting Files</translation>
    </message>
    <message>
        <source>正在加载组态文件</source>
        <translation>Loading Configuration File</translation>
    </message>
    <message>
        <source>正在解析组态文件</source>
        <translation>Extracting Config File</translation>
    </message>
    <message>
        <source>验证云组态</source>
        <translation>Verify cloud configuration</translation>
    </message>
    <message>
        <source>云组态验证失败，请稍后重试</source>
        <translation>Cloud configuration check failed, please try again later</translation>
    </message>
    <message>
        <source>打开云组态</source>
        <translation>Open cloud configuration</translation>
    </message>
</context>
<context>
    <name>ResizeItem</name>
    <message>
        <source>缩放</source>
        <translation>Zoom</translation>
    </message>
</context>
<context>
    <name>RetrievePasswordDialog</name>
    <message>
        <source>%1s后返回登录界面</source>
        <translation>Back to Login afer %1s</translation>
    </message>
    <message>
        <source>10s后自动返回登录</source>
        <translation>Back to login after 10s </translation>
    </message>
    <message>
        <source>两次密码输入不一致，请重新输入</source>
        <translation>Two input passwords are inconsistent.</translation>
    </message>
    <message>
        <source>密码修改成功</source>
        <translation>Password Modify Success</translation>
    </message>
    <message>
        <source>密码应为6-20位数字、字母、下划线及!@#$&amp;的组合。</source>
        <translation>Password should be a combination of 6-20 digits,letters,underscores and !@#$&amp;</translation>
    </message>
    <message>
        <source>手机号或邮箱格式有误</source>
        <translation>Phonenumber or email format is inconsistent.</translation>
    </message>
    <message>
        <source>找回密码</source>
        <translation>Find Password</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>确认修改</source>
        <translation>Confirm Modify</translation>
    </message>
    <message>
        <source>获取</source>
        <translation>Get</translation>
    </message>
    <message>
        <source>请再次输入密码</source>
        <translation>Input password again</translation>
    </message>
    <message>
        <source>请输入手机号/邮箱</source>
        <translation>Input Phonenumber/Email</translation>
    </message>
    <message>
        <source>请输入新密码</source>
        <translation>Input new password</translation>
    </message>
    <message>
        <source>返回登录</source>
        <translation>Back to Login</translation>
    </message>
</context>
<context>
    <name>RotateItem</name>
    <message>
        <source>旋转</source>
        <translation>Rotate</translation>
    </message>
</context>
<context>
    <name>Scene</name>
    <message>
        <source>画面</source>
        <translation>Scene</translation>
    </message>
    <message>
        <source>已创键</source>
        <translation>Created</translation>
    </message>
    <message>
        <source>被选中</source>
        <translation>Selected</translation>
    </message>
    <message>
        <source>已删除</source>
        <translation>Deleted</translation>
    </message>
    <message>
        <source>已移除</source>
        <translation>Removed</translation>
    </message>
    <message>
        <source>已移除所有图元</source>
        <translation>Removed all elements</translation>
    </message>
</context>
<context>
    <name>SendToDeviceOperator</name>
    <message>
        <source>开始发送</source>
        <translation>Start Sending</translation>
    </message>
    <message>
        <source>网络连接异常</source>
        <translation>Network connection error.</translation>
    </message>
    <message>
        <source>等待设备接收</source>
        <translation>Waiting device receiving</translation>
    </message>
    <message>
        <source>任务表不匹配</source>
        <translation>Task list is not match.</translation>
    </message>
    <message>
        <source>网络数据有误</source>
        <translation>Network Data Error</translation>
    </message>
    <message>
        <source>任务取消</source>
        <translation>Task cancel</translation>
    </message>
    <message>
        <source>文件传输失败</source>
        <translation>File transport failed</translation>
    </message>
</context>
<context>
    <name>SignalButton</name>
    <message>
        <source>信号强度：</source>
        <translation>RSSI:</translation>
    </message>
</context>
<context>
    <name>TreeGroupItem</name>
    <message>
        <source>未分组</source>
        <translation>Ungrouped</translation>
    </message>
</context>
<context>
    <name>TreeWidget</name>
    <message>
        <source>组操作</source>
        <translation>Group Operations</translation>
    </message>
    <message>
        <source>项操作</source>
        <translation>Item Operations</translation>
    </message>
    <message>
        <source>批量操作</source>
        <translation>Batch Operations</translation>
    </message>
    <message>
        <source>公有操作</source>
        <translation>Common Operations</translation>
    </message>
    <message>
        <source>添加分组</source>
        <translation>AddGroup</translation>
    </message>
    <message>
        <source>重命名</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>删除分组</source>
        <translation>Delete Group</translation>
    </message>
    <message>
        <source>添加项</source>
        <translation>AddItem</translation>
    </message>
    <message>
        <source>删除项</source>
        <translation>Delete Item</translation>
    </message>
    <message>
        <source>更改分组</source>
        <translation>Change Group</translation>
    </message>
    <message>
        <source>删除选中项</source>
        <translation>Delete Checked Items</translation>
    </message>
    <message>
        <source>请输入分组名</source>
        <translation>Please input the group name</translation>
    </message>
    <message>
        <source>添加分组失败：分组&quot;%1&quot;已存在</source>
        <translation>Failed to add group: goup %1 already exist.</translation>
    </message>
    <message>
        <source>修改分组</source>
        <translation>Change Group</translation>
    </message>
    <message>
        <source>请输入新的分组名</source>
        <translation>Please Input New Group Name</translation>
    </message>
</context>
<context>
    <name>UIManager</name>
    <message>
        <source>您的账户已在本机登录，请勿重复登录！</source>
        <translation>You account have been login in this mashine,Do not log in again.</translation>
    </message>
    <message>
        <source>打开云组态</source>
        <translation>Cloud</translation>
    </message>
    <message>
        <source>未指定设备</source>
        <translation>Unspecified Device</translation>
    </message>
    <message>
        <source>地图插件缺失，若需使用，请重新安装程序，并在组件中选取地图插件</source>
        <translation>Missing Map plug,please reinstall the program for the function. </translation>
    </message>
    <message>
        <source>opc插件缺失，若需使用，请重新安装程序，并在组件中选取地图插件</source>
        <translation>Missing OPC plug,please reinstall the program for the function. </translation>
    </message>
</context>
<context>
    <name>UpDownloadDialog</name>
    <message>
        <source>上下载</source>
        <translation>UpdownLoad</translation>
    </message>
    <message>
        <source>历史数据按时间导出</source>
        <translation>Export history data by time</translation>
    </message>
    <message>
        <source>上下载通道： </source>
        <translation>Up/download channel: </translation>
    </message>
    <message>
        <source>创建通道</source>
        <translation>Create channel</translation>
    </message>
    <message>
        <source>历史数据开始时间：</source>
        <translation>History start time:</translation>
    </message>
    <message>
        <source>历史数据结束时间:</source>
        <translation>History end time:</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>重新开始</source>
        <translation>Restart</translation>
    </message>
    <message>
        <source>历史数据库文件不存在：%1</source>
        <translation>The history database file does not exist: %1</translation>
    </message>
    <message>
        <source>导出历史数据</source>
        <translation>Export history data</translation>
    </message>
    <message>
        <source>正在导出历史数据</source>
        <translation>Exporting history data</translation>
    </message>
    <message>
        <source>历史数据库文件无法打开：%1</source>
        <translation>The history database file cannot be opened: %1</translation>
    </message>
    <message>
        <source>历史数据库文件中没有历史数据表：%1</source>
        <translation>The history database file holds no history table: %1</translation>
    </message>
    <message>
        <source>历史数据库文件已损坏，无法导出：%1</source>
        <translation>The history database file is damaged and cannot be exported: %1</translation>
    </message>
    <message>
        <source>无法写入CSV文件：%1</source>
        <translation>Cannot write the CSV file: %1</translation>
    </message>
    <message>
        <source>创建成功</source>
        <translation>Created successfully</translation>
    </message>
    <message>
        <source>失败:%1</source>
        <translation>Failed: %1</translation>
    </message>
</context>
<context>
    <name>UpDownloadItem</name>
    <message>
        <source>模块</source>
        <translation>Modular</translation>
    </message>
    <message>
        <source>从设备上载</source>
        <translation>Upload from device</translation>
    </message>
    <message>
        <source>下载到设备</source>
        <translation>DownLoad to Device</translation>
    </message>
    <message>
        <source>路径</source>
        <translation>Path</translation>
    </message>
    <message>
        <source>进度</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>未进行</source>
        <translation>Not in progress</translation>
    </message>
    <message>
        <source>文件/路径不能为空</source>
        <translation>File/Path can&apos;t be empty.</translation>
    </message>
</context>
<context>
    <name>UserManager</name>
    <message>
        <source>您的账号在其他设备进行了登录，您已被迫下线，请尝试重新登录</source>
        <comment>main</comment>
        <translation>Your account has signed in on another device, you have been taken off line, please sign in again.</translation>
    </message>
</context>
<context>
    <name>UsrLevelLoginWidget</name>
    <message>
        <source>登录用户等级</source>
        <translation>UserLevel Login</translation>
    </message>
    <message>
        <source>用户名：</source>
        <translation>Username:</translation>
    </message>
    <message>
        <source>密码：</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>软键盘</source>
        <translation>Keyboard</translation>
    </message>
    <message>
        <source>登录</source>
        <translation>Login</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>密码输入错误，请重试！</source>
        <translation>Password is error,please try again.</translation>
    </message>
</context>
<context>
    <name>VariableMonitor</name>
    <message>
        <source>TunnelSocket错误：</source>
        <translation>TunnelSocket error</translation>
    </message>
</context>
<context>
    <name>VariableTreeListWidget</name>
    <message>
        <source>查看历史数据</source>
        <translation>Look for history data</translation>
    </message>
</context>
<context>
    <name>VideoAddDeviceDlg</name>
    <message>
        <source>请输入摄像头名称</source>
        <translation>Enter the camera name</translation>
    </message>
    <message>
        <source>请输入摄像头ID</source>
        <translation>Enter the camera ID</translation>
    </message>
    <message>
        <source>维墨</source>
        <translation>Velmora</translation>
    </message>
    <message>
        <source>通用</source>
        <translation>Generic</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
</context>
<context>
    <name>VideoOperatorDialog</name>
    <message>
        <source>添加设备</source>
        <translation>Add Device</translation>
    </message>
    <message>
        <source>新增摄像头</source>
        <translation>Add Camera</translation>
    </message>
    <message>
        <source>摄像头列表无法读取，列表为只读，任何修改都不会保存</source>
        <translation>The camera list cannot be read; it is read-only and no change is saved.</translation>
    </message>
    <message>
        <source>该摄像头已存在</source>
        <translation>This camera is already in the list.</translation>
    </message>
</context>
<context>
    <name>VideoTreeItem</name>
    <message>
        <source>修改信息</source>
        <translation>Modify</translation>
    </message>
    <message>
        <source>删除设备</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>打开设备</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>修改摄像头</source>
        <translation>Modify Camera</translation>
    </message>
    <message>
        <source>摄像头插件缺失，若需使用，请重新安装程序</source>
        <translation>The camera plug-in is missing; reinstall the program to use it.</translation>
    </message>
    <message>
        <source>摄像头地址不能以“-”开头</source>
        <translation>A camera address cannot begin with &quot;-&quot;.</translation>
    </message>
    <message>
        <source>摄像头程序无法启动：%1</source>
        <translation>The camera player cannot be started: %1</translation>
    </message>
</context>
<context>
    <name>WarningMessageButton</name>
    <message>
        <source>报警数目：%1条</source>
        <translation>warning numbers: %1</translation>
    </message>
</context>
<context>
    <name>Widget</name>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>最大化</source>
        <translation>Maximinze</translation>
    </message>
    <message>
        <source>还原</source>
        <translation>Reduction</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>程序异常退出，异常原因：<byte value="xd"/>
</source>
        <translation>The program ended abnormally, reason:<byte value="xd"/>
</translation>
    </message>
</context>
</TS>
